/*
 * Checks the engine line that AboutContent::make writes from the restic version it is given. A
 * missing version means it is still asking and an empty version means restic could not be run;
 * otherwise the bundled flag chooses between the application's own copy and the system's. The
 * title and version line stay the same in every case.
 */
#include "app/shell/about/AboutContent.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(AboutContentTest, TheEngineLineNamesTheResticInUse) {
    const struct Case {
        const char* label;
        std::optional<QString> version;
        bool bundled;
        QString line;
    } cases[] = {
        {"the application's own copy", "0.18.0", true,
         "Backs up with restic 0.18.0, its own copy."},
        {"the system's copy", "0.14.0", false,
         "Backs up with restic 0.14.0, the copy installed on this computer."},
        {"no restic that runs", QString(), true, "Its backup engine, restic, could not be run."},
        {"restic still being asked", std::nullopt, true,
         "Asking its backup engine, restic, for its version…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto content = AboutContent::make("1.0.0", c.version, c.bundled);
        EXPECT_EQ(content.title, "Stowlark");
        EXPECT_EQ(content.versionLine, "Version 1.0.0");
        EXPECT_EQ(content.engineLine, c.line);
    }
}

} // namespace
} // namespace stowlark
