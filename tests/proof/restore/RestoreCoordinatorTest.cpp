/*
 * Tests the refusals of RestoreCoordinator that happen before restic would run. The fixture builds
 * one coordinator whose driver points at a restic that does not exist and a repository at
 * "/nowhere", so any case that got as far as restic would fail in another way. HOME and TMPDIR
 * point inside a temporary folder, and the clock is a test clock. Each test calls a coordinator
 * method and then checks with expectNothingWritten that no folder was made and nothing was
 * recorded.
 */
#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "proof/restore/RestoreError.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// These cases end before restic would run: the driver's restic does not even exist.
struct RestoreCoordinatorRefusalTest : ::testing::Test {
    test::TemporaryFolder folder;
    fs::path home = folder / "user";
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history" / "history.sqlite");
    Repository destination{
        .id = RepositoryID::random(), .name = "Local", .backend = {}, .resticRepositoryID = {}};
    RestoreCoordinator coordinator{
        std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"),
        {"/nowhere", "password", {}},
        fixedEnvironment({{"HOME", home.string()}, {"TMPDIR", (folder / "tmp").string()}}),
        std::make_shared<TestClock>(std::chrono::system_clock::now()),
        history,
        destination};
    ResticSnapshot snapshot;

    // The stored path is "/data/" plus the name as given, so "../../escape" becomes
    // "/data/../../escape" and the empty name becomes "/data/"; the display name is the raw name.
    BrowsedItem item(std::string name, bool isDirectory = false) const {
        BrowsedItem made;
        made.storedPath = "/data/" + name;
        made.name = std::move(name);
        made.isDirectory = isDirectory;
        return made;
    }

    // The fixture never creates home or tmp, so if either exists the coordinator made it; the
    // history store must also hold neither a run nor a log line.
    void expectNothingWritten() const {
        EXPECT_FALSE(fs::exists(home));
        EXPECT_FALSE(fs::exists(folder / "tmp"));
        EXPECT_TRUE(history->recentRuns(10, destination.id).empty());
        EXPECT_TRUE(history->logEntries(std::nullopt, LogLevel::debug, 10).empty());
    }
};

TEST_F(RestoreCoordinatorRefusalTest, DefaultDestinationIsOnTheUsersDesktop) {
    const test::ScopedTimeZone zone("Europe/Berlin");
    const auto time = std::chrono::system_clock::from_time_t(1772716020); // 2026-03-05 13:07Z
    // On that date Berlin is an hour ahead of UTC, so the snapshot time 13:07Z names the folder
    // 14.07.
    const auto expected = home / "Desktop" / "Stowlark Restore 2026-03-05 14.07";
    EXPECT_EQ(coordinator.defaultDestination(time, std::nullopt, time), expected);
    // Only the third argument moves here, by a day, and the name stays the same, so the folder is
    // named from the first time alone.
    EXPECT_EQ(coordinator.defaultDestination(time, std::nullopt, time + std::chrono::hours(24)),
              expected);
    // A given parent folder takes the Desktop's place, and the folder name inside it is unchanged.
    EXPECT_EQ(coordinator.defaultDestination(time, folder / "desk", time),
              folder / "desk" / "Stowlark Restore 2026-03-05 14.07");
    expectNothingWritten();
}

TEST_F(RestoreCoordinatorRefusalTest, RefusesAnEmptySelection) {
    try {
        // A default snapshot is enough, since the empty selection is refused before the snapshot
        // is used.
        coordinator.restore(snapshot, {}, std::nullopt, {}, true);
        ADD_FAILURE() << "no error";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error, RestoreError::nothingSelected());
        EXPECT_STREQ(error.what(), "Nothing was selected to restore.");
    }
    expectNothingWritten();
}

TEST_F(RestoreCoordinatorRefusalTest, RefusesNamesThatWouldLeaveTheFolder) {
    // Each name either climbs out of the restore folder, is absolute, or is empty; both preview
    // and quick restore must throw for all four.
    for (const char* name : {"..", "../../escape", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(coordinator.extractForPreview(snapshot, item(name)), StowlarkError);
        EXPECT_THROW(coordinator.quickRestore(snapshot, item(name), std::nullopt, {}),
                     StowlarkError);
    }
    // A preview takes only a file, so a directory item is refused with a RestoreError.
    EXPECT_THROW(coordinator.extractForPreview(snapshot, item("folder", true)), RestoreError);
    expectNothingWritten();
}

} // namespace
} // namespace stowlark
