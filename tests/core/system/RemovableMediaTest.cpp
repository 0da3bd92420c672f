/*
 * Checks removableMediaRoot, which prefers /media/<user>, falls back to /run/media/<user> only
 * when just that one exists, and with an empty user gives /run/media. An injected existence check
 * stands in for the file system.
 */
#include "core/system/RemovableMedia.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace stowlark {
namespace {

TEST(RemovableMediaTest, PrefersMediaAndFallsBackToRunMediaOnlyWhenThatExists) {
    struct Case {
        const char* label;
        const char* user;
        std::set<std::string> existing;
        const char* expected;
    } cases[] = {
        {"neither exists", "ann", {}, "/media/ann"},
        {"media exists", "ann", {"/media/ann"}, "/media/ann"},
        {"only run media exists", "ann", {"/run/media/ann"}, "/run/media/ann"},
        {"both exist", "ann", {"/media/ann", "/run/media/ann"}, "/media/ann"},
        {"unknown user", "", {"/run/media"}, "/run/media"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The check answers only for the exact strings in the case's set, so the function must ask
        // with these spellings.
        const auto exists = [&](const std::string& folder) { return c.existing.contains(folder); };
        EXPECT_EQ(removableMediaRoot(c.user, exists), c.expected);
    }
}

TEST(RemovableMediaTest, RealRootIsUnderAMediaFolder) {
    const auto root = removableMediaRoot();
    // The real root depends on the machine, so only its prefix is checked.
    EXPECT_TRUE(root.starts_with("/media") || root.starts_with("/run/media")) << root;
}

} // namespace
} // namespace stowlark
