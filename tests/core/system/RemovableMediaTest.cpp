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
        const auto exists = [&](const std::string& folder) { return c.existing.contains(folder); };
        EXPECT_EQ(removableMediaRoot(c.user, exists), c.expected);
    }
}

TEST(RemovableMediaTest, RealRootIsUnderAMediaFolder) {
    const auto root = removableMediaRoot();
    EXPECT_TRUE(root.starts_with("/media") || root.starts_with("/run/media")) << root;
}

TEST(RemovableMediaTest, OnlyAFolderOnAnUnpluggedRemovableDiskIsOnAnAbsentDisk) {
    namespace fs = std::filesystem;
    const test::TemporaryFolder folder;
    const auto media = folder / "media" / "ann";
    fs::create_directories(media / "USB" / "renamed");
    fs::create_directories(folder / "home" / "ann" / "kept");
    fs::create_directories(folder / "media" / "ann2" / "USB");
    const struct Case {
        const char* label;
        fs::path folder;
        bool present;
    } cases[] = {
        {"a folder that exists on the system disk", folder / "home/ann/kept", true},
        {"a folder deleted from the system disk", folder / "home/ann/backups/restic", true},
        {"a folder whose parents are gone too", folder / "gone/long/ago", true},
        {"a folder renamed on a mounted disk", media / "USB/restic", true},
        {"the mounted disk's own folder", media / "USB", true},
        {"a folder on an unplugged disk", media / "Stick/restic", false},
        {"an unplugged disk's own folder", media / "Stick", false},
        {"written with a trailing slash", media / "Stick/restic/", false},
        {"reached through dots", folder / "media/ann/USB/../Stick/restic", false},
        {"leaving the media root through dots", media / "../../home/ann/backups", true},
        {"another user's media root", folder / "media/ann2/Stick/restic", true},
        {"the media root itself", media, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(diskOfFolderIsPresent(c.folder, media), c.present);
        EXPECT_EQ(diskOfFolderIsPresent(c.folder, media.string() + "/"), c.present)
            << "with the media root written with a trailing slash";
    }
}

} // namespace
} // namespace stowlark
