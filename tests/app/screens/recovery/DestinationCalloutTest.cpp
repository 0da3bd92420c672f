/*
 * Tests `destinationCallout`, which turns `TypedDestinationPath::judge`'s verdict on a typed
 * folder into an optional callout with a symbol, title and detail. Refusals carry the octagon and
 * block use. A non-empty folder or a new folder only informs, and nothing typed, blanks or an
 * empty folder give no callout. The second test adds the judgement's purpose and checks that an
 * existing backup is offered for connecting only when adding a destination, while a stray config
 * file is refused either way.
 */
#include "app/screens/recovery/DestinationCallout.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// The same folder is passed as home and as the only entry in the list given to `judge`.
const std::filesystem::path home = "/home/a";

TEST(DestinationCalloutTest, RefusalsBlockUnderTheOctagonOtherMessagesInformOnly) {
    // `full` holds a single file, so "not empty" counts exactly 1 item and "a file" points at that
    // item.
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
        // Stops this case before dereferencing when a callout appears or is missing unexpectedly.
        ASSERT_EQ(callout.has_value(), c.symbol.has_value());
        if (callout) {
            EXPECT_EQ(callout->symbol, *c.symbol);
            EXPECT_EQ(callout->title, c.title);
            // `rfind(detailStart, 0) == 0` holds only when the detail begins with `detailStart`,
            // so only its opening is fixed.
            EXPECT_EQ(callout->detail.rfind(c.detailStart, 0), 0u) << callout->detail;
        }
    }
}

// The add-destination sheet connects a folder's backup; setting up only makes a new one, so
// there the same folder cannot be used. A stray "config" keeps restic from making a backup in
// either.
TEST(DestinationCalloutTest, AFolderHoldingABackupOrAStrayConfigSaysSoAtOnce) {
    // `backup` holds a config and a keys file, which is judged to be an existing backup; `stray`
    // holds only a config with plain text in it.
    const test::TemporaryFolder backup;
    test::writeFile(backup / "config", "encrypted");
    test::writeFile(backup / "keys/5f1e", "encrypted");
    const test::TemporaryFolder stray;
    test::writeFile(stray / "config", "[user]");
    using DestinationSafety::Purpose;
    struct Case {
        const char* label;
        std::string typed;
        Purpose purpose;
        DestinationCallout callout;
        bool allowsUse;
    };
    const Case cases[] = {
        {"a backup, adding",
         backup.path().string(),
         Purpose::newOrExistingBackup,
         {"clock.arrow.circlepath", "A backup is already here",
          "This folder already holds a backup, so Continue offers to connect it with the "
          "password from its recovery sheet instead of making a new one."},
         true},
        {"a backup, setting up",
         backup.path().string(),
         Purpose::newBackupOnly,
         {"exclamationmark.octagon", "This folder cannot be used",
          "This folder already holds a backup, so a new one cannot be made in it. Choose an "
          "empty folder or a new folder. Once setup is done, Add destination in “Where it's "
          "kept” can connect this backup."},
         false},
        {"a stray config, adding",
         stray.path().string(),
         Purpose::newOrExistingBackup,
         {"exclamationmark.octagon", "This folder cannot be used",
          "This folder holds a file named “config” that is not a backup, so restic cannot "
          "create a backup here. Choose an empty folder or a new folder."},
         false},
        {"a stray config, setting up",
         stray.path().string(),
         Purpose::newBackupOnly,
         {"exclamationmark.octagon", "This folder cannot be used",
          "This folder holds a file named “config” that is not a backup, so restic cannot "
          "create a backup here. Choose an empty folder or a new folder."},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto judgement = TypedDestinationPath::judge(c.typed, {"/home/a"}, home, c.purpose);
        // Compares the whole callout here, not just the opening of its detail.
        EXPECT_EQ(destinationCallout(judgement, home), c.callout);
        // Only an existing backup found while adding a destination allows use; the same backup
        // during setup and a stray config under either purpose do not.
        EXPECT_EQ(judgement.allowsUse(), c.allowsUse);
    }
}

} // namespace
} // namespace stowlark
