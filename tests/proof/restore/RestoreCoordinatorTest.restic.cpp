/*
 * Runs RestoreCoordinator against a real restic and the shared browsing snapshot, checking where
 * restores land, what they write and what they record in the history store. Items are found by
 * listing their parent folder through SnapshotBrowser, so each one is built exactly as the restore
 * screen would list it. The coordinators share one driver, clock, history store and environment,
 * with HOME and TMPDIR redirected into a temporary folder. The cases cover default and chosen
 * destinations with numbered renaming, refusal of folders inside backed-up ones, clean-up and
 * logging after failure, leftover locks, previews, quick restores and the memory a large file
 * costs.
 */
#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/system/Hostname.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "proof/restore/RestoreError.hpp"
#include "proof/restore/RestoreFolders.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/ForeignLock.hpp"
#include "tests/support/PeakResident.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BrowsingSnapshot;

struct RestoreCoordinatorTest : ::testing::Test {
    // The fixture is shared by reference; the lock test copies its repository folder rather than
    // writing a lock into this one.
    const BrowsingSnapshot& fixture = test::browsingSnapshot();
    test::TemporaryFolder folder;
    fs::path home = folder / "user";
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, fixture.cacheFolder());
    std::shared_ptr<TestClock> clock =
        std::make_shared<TestClock>(std::chrono::system_clock::now());
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history" / "history.sqlite");
    Repository destination{
        .id = RepositoryID::random(), .name = "Local", .backend = {}, .resticRepositoryID = {}};
    Environment environment =
        fixedEnvironment({{"HOME", home.string()}, {"TMPDIR", (folder / "tmp").string()}});

    // This overload lets a test swap the repository, for a wrong password or a copied location,
    // while keeping every other collaborator.
    RestoreCoordinator coordinator(ResticRepositoryReference repository) const {
        return RestoreCoordinator(driver, std::move(repository), environment, clock, history,
                                  destination);
    }
    RestoreCoordinator coordinator() const { return coordinator(fixture.repository); }

    // The path is split at its last slash: for documents("a.txt") the folder home + "/Documents"
    // is listed and the child whose storedPath matches is returned. The lambda passes text through
    // unchanged, and a path with no such child throws.
    BrowsedItem item(const std::string& path) const {
        const auto slash = path.rfind('/');
        const auto parent = path.substr(0, slash);
        SnapshotBrowser browser(driver, fixture.repository, fixture.snapshot,
                                [](const std::string& text) { return text; });
        for (auto& child : browser.children(parent)) {
            if (child.storedPath == path) {
                return child;
            }
        }
        throw std::runtime_error("no item " + path);
    }
    // This is the folder a restore with no chosen destination is expected to make: the snapshot's
    // restore name under the redirected home's Desktop.
    fs::path defaultFolder() const {
        return home / "Desktop" / RestoreFolders::folderName(fixture.snapshot.time);
    }
    std::string documents(const std::string& name) const {
        return fixture.home + "/Documents/" + name;
    }
};

TEST_F(RestoreCoordinatorTest, RestoresPickedItemsIntoTheDefaultFolderEvenInsideABackedUpHome) {
    const std::vector<BrowsedItem> items{item(documents("a.txt")), item(documents("REPORTS")),
                                         item(documents(BrowsingSnapshot::globName))};
    // Home itself and "~" are listed as backed up, yet the default folder under home's Desktop is
    // still accepted.
    const auto report =
        coordinator().restore(fixture.snapshot, items, std::nullopt, {home.string(), "~"}, true);
    EXPECT_EQ(report.destination, defaultFolder());
    EXPECT_FALSE(report.destinationWasRenamed);
    for (const char* name : {"a.txt", "REPORTS/summary.txt", BrowsingSnapshot::globName}) {
        SCOPED_TRACE(name);
        const auto restored = fs::path(report.destination.string() + documents(name));
        EXPECT_TRUE(test::filesEqual(restored, documents(name)));
    }
    // Exactly three files are written: the two picked files and REPORTS' single summary.txt.
    EXPECT_EQ(test::filesUnder(report.destination).size(), 3u);
    EXPECT_EQ(report.filesRestored, 3);

    const auto runs = history->recentRuns(10, destination.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, RunKind::restore);
    EXPECT_EQ(runs[0].outcome, RunOutcome::succeeded);
    EXPECT_EQ(runs[0].filesNew, 3);
    EXPECT_EQ(runs[0].snapshotID, fixture.snapshot.id);
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "restore");
    EXPECT_EQ(lines[0].repositoryID, destination.id.description());
    // Each restore writes one log line in the "restore" category that names the destination by its
    // display name.
    EXPECT_TRUE(lines[0].message.starts_with("Restored 3 items from “Local”, "))
        << lines[0].message;

    // The same restore again goes into the next numbered folder.
    const auto again = coordinator().restore(fixture.snapshot, {items[0]}, std::nullopt, {}, false);
    EXPECT_EQ(again.destination.string(), defaultFolder().string() + " (2)");
    EXPECT_TRUE(again.destinationWasRenamed);
    EXPECT_EQ(again.filesRestored, 1);
    const auto allLines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    EXPECT_TRUE(std::any_of(allLines.begin(), allLines.end(), [](const LogEntry& line) {
        return line.message.starts_with("Restored 1 item from “Local”, ");
    }));
}

TEST_F(RestoreCoordinatorTest, RestoresAFolderIntoAChosenFolderWithoutWritingIntoIt) {
    const auto chosen = folder / "chosen";
    test::writeFile(chosen / "mine.txt", "not to be touched");
    // The chosen folder already holds mine.txt, so the restore goes into the sibling "chosen (2)",
    // and the chosen folder still holds only that one file.
    const auto report = coordinator().restore(fixture.snapshot, {item(fixture.home + "/many")},
                                              chosen, {fixture.home}, false);
    EXPECT_EQ(report.destination, folder / "chosen (2)");
    EXPECT_TRUE(report.destinationWasRenamed);
    EXPECT_EQ(report.filesRestored, static_cast<std::int64_t>(BrowsingSnapshot::hitCount));
    EXPECT_EQ(test::filesUnder(chosen).size(), 1u);
}

TEST_F(RestoreCoordinatorTest, RefusesAChosenFolderInsideABackedUpFolderBeforeAnything) {
    const auto inside = home / "Documents" / "Restore";
    for (const auto& run : std::vector<std::function<void()>>{
             [&] {
                 coordinator().restore(fixture.snapshot, {item(documents("a.txt"))}, inside,
                                       {"~/Documents/"}, true);
             },
             [&] {
                 coordinator().quickRestore(fixture.snapshot, item(documents("a.txt")), inside,
                                            {"~/Documents/"});
             }}) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const RestoreError& error) {
            EXPECT_EQ(error, RestoreError::destinationInsideBackedUpFolder(inside.string()));
        }
    }
    // Home still not existing shows the refusal came before any folder was made; no run or log
    // line is recorded either.
    EXPECT_FALSE(fs::exists(home));
    EXPECT_TRUE(history->recentRuns(10, destination.id).empty());
    EXPECT_TRUE(history->logEntries(std::nullopt, LogLevel::debug, 10).empty());
}

// Nothing was restored: the folder goes, and so do the Desktop and home folders made for it.
TEST_F(RestoreCoordinatorTest, RecordsAFailedRestoreAndTakesBackTheFoldersMadeForIt) {
    // Only the password changes, so restic itself fails after the coordinator has made its
    // folders.
    auto wrongPassword = fixture.repository;
    wrongPassword.password = "not the password";
    test::expectError<StowlarkError::WrongPassword>([&] {
        coordinator(wrongPassword)
            .restore(fixture.snapshot, {item(documents("a.txt"))}, std::nullopt, {}, true);
    });
    // Home not existing shows that the Desktop and home folders made for the restore were removed
    // with the empty restore folder.
    EXPECT_FALSE(fs::exists(home));
    const auto runs = history->recentRuns(10, destination.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::failed);
    EXPECT_EQ(runs[0].filesNew, 0);
    // A wrong password is recorded with no error code, unlike the busy lock below, which keeps
    // "repo_locked".
    EXPECT_FALSE(runs[0].errorCode);
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].repositoryID, destination.id.description());
    EXPECT_EQ(lines[0].message, "Restore from “Local” failed: " +
                                    StowlarkError::wrongPassword("").plainEnglishMessage());

    // A file that cannot be fetched leaves no folder either.
    test::expectError<StowlarkError::WrongPassword>([&] {
        coordinator(wrongPassword)
            .quickRestore(fixture.snapshot, item(documents("a.txt")), folder / "chosen", {});
    });
    // The chosen folder is gone after the failure, while the temporary folder holding it still
    // exists.
    EXPECT_FALSE(fs::exists(folder / "chosen"));
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

// Of two destinations holding exclusive locks, the one whose lock an ended run of this
// computer left is restored from at once, its lock removed; the other, locked by a run of
// another computer, refuses the restore as busy and keeps its lock.
TEST_F(RestoreCoordinatorTest, RemovesALockThatAnEndedRunOfThisComputerLeftAndRestores) {
    // The detector is given this computer's host name and a process-liveness check; only this test
    // passes a lock remover to the coordinator.
    const auto lockRemoval = std::make_shared<const LeftoverLockRemoval>(
        driver, history, StaleLockDetector(Hostname::current(), isProcessAlive));
    // The largest process identifier there can be names no process.
    constexpr std::int64_t endedProcess = 2147483647;
    struct Case {
        const char* name;
        std::string host;
        bool restores;
    } cases[] = {{"left", Hostname::current(), true}, {"busy", "other-box", false}};
    const auto a = item(documents("a.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = folder / c.name;
        // Each case works on its own copy of the fixture repository, so its lock never reaches the
        // shared one or the other case.
        fs::copy(fixture.repositoryFolder(), copy, fs::copy_options::recursive);
        test::ForeignLock{c.host, endedProcess, std::chrono::system_clock::now(), true}.writeInto(
            copy, fixture.repository.password);
        auto reference = fixture.repository;
        reference.location = copy.string();
        RestoreCoordinator restoring(driver, reference, environment, clock, history, destination,
                                     lockRemoval);
        const auto into = folder / "restored" / c.name;
        // "left" carries this host's name and a process that is not alive, so its lock is removed
        // and the restore runs; "busy" names another host, whose process cannot be checked, so the
        // lock stays.
        if (c.restores) {
            const auto report = restoring.restore(fixture.snapshot, {a}, into, {}, true);
            EXPECT_EQ(report.filesRestored, 1);
            EXPECT_TRUE(test::lockFiles(copy).empty());
        } else {
            try {
                restoring.restore(fixture.snapshot, {a}, into, {}, true);
                ADD_FAILURE() << "restored";
            } catch (const StowlarkError& error) {
                EXPECT_EQ(error.plainEnglishMessage(),
                          "This backup destination is busy — “other-box” is using it right now.");
            }
            EXPECT_EQ(test::lockFiles(copy).size(), 1u);
            // Kept with the lock's code, so that the card can offer to remove a stale one.
            EXPECT_TRUE(history->lastFailure(RunKind::restore, "repo_locked", destination.id));
        }
    }
}

TEST_F(RestoreCoordinatorTest, PreviewsAFileIntoAPrivateFolderOfItsOwn) {
    auto restoring = coordinator();
    const auto file = item(documents("line\nbreak.txt"));
    const auto first = restoring.extractForPreview(fixture.snapshot, file);
    const auto second = restoring.extractForPreview(fixture.snapshot, file);
    // Two previews of the same file get different folders, so the second never overwrites a first
    // that may still be open.
    EXPECT_NE(first.parent_path(), second.parent_path());
    for (const auto& preview : {first, second}) {
        EXPECT_EQ(preview.filename(), "line\nbreak.txt");
        EXPECT_EQ(preview.parent_path().parent_path(), folder / "tmp");
        EXPECT_TRUE(preview.parent_path().filename().string().starts_with("Stowlark Preview "));
        // The preview folder's permission bits are exactly owner read, write and execute, with
        // none for group or others.
        EXPECT_EQ(fs::status(preview.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_TRUE(test::filesEqual(preview, documents("line\nbreak.txt")));
    }
    // A zero-byte file still previews, as an empty file.
    const auto empty =
        restoring.extractForPreview(fixture.snapshot, item(fixture.home + "/Music/silence.mp3"));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_THROW(restoring.extractForPreview(fixture.snapshot, item(documents("REPORTS"))),
                 RestoreError);
    // Previews record no run in the history store.
    EXPECT_TRUE(history->recentRuns(10, destination.id).empty());
}

TEST_F(RestoreCoordinatorTest, QuickRestoresAFileByItselfAndAFolderAsARestore) {
    auto restoring = coordinator();
    // Creating the default folder first forces the quick restore to pick the " (2)" name.
    fs::create_directories(defaultFolder());
    const auto file = restoring.quickRestore(fixture.snapshot, item(documents("with space.txt")),
                                             std::nullopt, {});
    EXPECT_EQ(file.destination.string(), defaultFolder().string() + " (2)");
    EXPECT_TRUE(file.destinationWasRenamed);
    EXPECT_EQ(file.filesRestored, 1);
    EXPECT_EQ(file.bytesRestored,
              static_cast<std::int64_t>(fs::file_size(documents("with space.txt"))));
    // A quick-restored file lands directly in the destination under its own name, not under its
    // full stored path, and records no run.
    EXPECT_TRUE(test::filesEqual(file.destination / "with space.txt", documents("with space.txt")));
    EXPECT_TRUE(history->recentRuns(10, destination.id).empty());

    const auto empty =
        restoring.quickRestore(fixture.snapshot, item(fixture.home + "/Music/silence.mp3"),
                               folder / "chosen", {fixture.home});
    EXPECT_EQ(empty.bytesRestored, 0);
    EXPECT_EQ(fs::file_size(folder / "chosen" / "silence.mp3"), 0u);

    // A folder is quick-restored as a full restore: "chosen" exists from the file before, so it
    // goes to "chosen (2)", keeps the stored path under it and records one run.
    const auto folderReport =
        restoring.quickRestore(fixture.snapshot, item(documents("REPORTS")), folder / "chosen", {});
    EXPECT_EQ(folderReport.destination, folder / "chosen (2)");
    EXPECT_TRUE(fs::exists(folderReport.destination.string() + documents("REPORTS/summary.txt")));
    EXPECT_EQ(history->recentRuns(10, destination.id).size(), 1u);
}

TEST_F(RestoreCoordinatorTest, StreamsALargeFileWithBoundedMemory) {
    auto restoring = coordinator();
    const auto large = item(fixture.home + "/large/big.bin");
    const double fileMiB = static_cast<double>(BrowsingSnapshot::largeFileSize) / (1 << 20);
    {
        // Each block has its own PeakResident, so preview and quick restore are measured
        // separately from a fresh baseline.
        test::PeakResident peak;
        const auto preview = restoring.extractForPreview(fixture.snapshot, large);
        const double growth = peak.growthMiB();
        // Growth must stay under a quarter of the file's size: for a 64 MiB file, under 16 MiB,
        // which holding the whole file in memory would exceed.
        EXPECT_LT(growth, fileMiB / 4) << "resident memory grew by " << growth << " MiB";
        EXPECT_TRUE(test::filesEqual(preview, fixture.home + "/large/big.bin"));
    }
    {
        test::PeakResident peak;
        const auto report = restoring.quickRestore(fixture.snapshot, large, std::nullopt, {});
        const double growth = peak.growthMiB();
        EXPECT_LT(growth, fileMiB / 4) << "resident memory grew by " << growth << " MiB";
        EXPECT_EQ(report.bytesRestored,
                  static_cast<std::int64_t>(fs::file_size(fixture.home + "/large/big.bin")));
        EXPECT_TRUE(
            test::filesEqual(report.destination / "big.bin", fixture.home + "/large/big.bin"));
    }
}

} // namespace
} // namespace stowlark
