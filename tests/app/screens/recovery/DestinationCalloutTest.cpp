#include "app/screens/recovery/DestinationCallout.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

const std::filesystem::path home = "/home/a";

TEST(DestinationCalloutTest, RefusalsBlockUnderTheOctagonOtherMessagesInformOnly) {
    const test::TemporaryFolder full;
    test::writeFile(full / "item", "x");
    const test::TemporaryFolder empty;
    const std::string cannot = "This folder cannot be used";
    struct Case {
        const char* label;
        std::string typed;
        std::optional<std::string> symbol;
        std::string title;
        std::string detailStart;
    };
    const Case cases[] = {
        {"nothing typed", "", std::nullopt, "", ""},
        {"blanks", "   ", std::nullopt, "", ""},
        {"relative", "backups", "exclamationmark.octagon", cannot, "Type the folder’s full path"},
        {"inside home", "~/Backups", "exclamationmark.octagon", cannot,
         "This folder is inside your home folder"},
        {"contains home", "/home", "exclamationmark.octagon", cannot,
         "This folder contains your home folder"},
        {"cloud synced", "/home/a/Dropbox/x", "exclamationmark.octagon", cannot,
         "This folder is managed by Dropbox"},
        {"not empty", full.path().string(), "exclamationmark.triangle", "Worth knowing",
         "This folder already has 1 item in it."},
        {"a file", (full / "item").string(), "exclamationmark.octagon", cannot,
         "This is a file, not a folder."},
        {"a new folder", "/nonexistent/Disk", "folder.badge.plus", "A new folder",
         "This folder does not exist yet. Stowlark will create it"},
        {"a new folder in a backed-up one still refused", "~/New/Backups",
         "exclamationmark.octagon", cannot, "This folder is inside your home folder"},
        {"safe", empty.path().string(), std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto callout =
            destinationCallout(TypedDestinationPath::judge(c.typed, {"/home/a"}, home), home);
        ASSERT_EQ(callout.has_value(), c.symbol.has_value());
        if (callout) {
            EXPECT_EQ(callout->symbol, *c.symbol);
            EXPECT_EQ(callout->title, c.title);
            EXPECT_EQ(callout->detail.rfind(c.detailStart, 0), 0u) << callout->detail;
        }
    }
}

} // namespace
} // namespace stowlark
