/*
 * Checks that each startup-failure window, the main one and the settings one, keeps its own symbol
 * and title. Each shows the failure text when one is given and a message of its own when the
 * failure is empty.
 */
#include "app/entry/StartupFailureContent.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(StartupFailureContentTest, EachWindowShowsTheFailureOrItsOwnFallback) {
    const QString failure = QStringLiteral("“repositories.json” is not a regular file.");
    struct Case {
        const char* label;
        StartupFailureContent content;
        StartupFailureContent expected;
    };
    // An empty failure, written {} here, is the case where startup has not failed yet. The main
    // window then blames reading Stowlark's settings, and the settings window asks to be opened
    // again later.
    const Case cases[] = {
        {"main window, failed",
         StartupFailureContent::mainWindow(failure),
         {"exclamationmark.triangle", "Stowlark could not start", failure}},
        {"main window, starting",
         StartupFailureContent::mainWindow({}),
         {"exclamationmark.triangle", "Stowlark could not start",
          "Something went wrong reading Stowlark's own settings."}},
        {"settings window, failed",
         StartupFailureContent::settingsWindow(failure),
         {"gearshape", "Settings are not ready yet", failure}},
        {"settings window, starting",
         StartupFailureContent::settingsWindow({}),
         {"gearshape", "Settings are not ready yet",
          "Stowlark is still starting up. Close this window and open it again in a moment."}},
    };
    // Each field is compared on its own, so a failing case names the field that differs.
    for (const auto& [label, content, expected] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(content.symbol, expected.symbol);
        EXPECT_EQ(content.title, expected.title);
        EXPECT_EQ(content.message, expected.message);
    }
}

} // namespace
} // namespace stowlark
