/*
 * Tests of what AppModel reports about the state of backups: the overall health state and its
 * headline, pauses, the bytes a successful backup protected, whether each kind of destination can
 * be reached and how much space it has free, and whether a lock's owning process still runs. Each
 * test lays out destinations and folder sets with configure before makeModel, so the model starts
 * from that configuration; history recorded after the model exists is seen only after a refresh.
 */
#include "app/model/AppModel.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <csignal>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark::test {
namespace {

using AppModelStatusTest = ModelFixture;

// Having no destination outranks a pause: the state stays attention and the headline asks for a
// destination.
TEST_F(AppModelStatusTest, WithoutDestinationsTheStateNeedsAttentionWhateverThePause) {
    const auto model = makeModel();
    model->setPausedUntil(start + std::chrono::hours(1));
    EXPECT_EQ(model->overallState(), HealthState::attention);
    EXPECT_EQ(model->statusHeadline(), "No destination set up yet.");
}

TEST_F(AppModelStatusTest, APauseSpeaksUntilItHasPassed) {
    // The headlines are compared word for word, so the whole test runs under the locale
    // PinnedLocale holds.
    PinnedLocale locale;
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto model = makeModel();
    model->setPausedUntil(start + std::chrono::hours(1));
    EXPECT_TRUE(model->isPaused());
    EXPECT_EQ(model->statusHeadline(), "Backups are paused — they resume in 1 hour.");
    // 3601 seconds is one second past the hour-long pause, so the model must no longer report it.
    clock->advance(3601);
    EXPECT_FALSE(model->isPaused());
    EXPECT_NE(model->statusHeadline(), "Backups are paused — they resume in 1 hour.");
}

TEST_F(AppModelStatusTest, TheWorstDestinationSpeaks) {
    const auto healthy = folderDestination("Healthy", folder / "healthy");
    const auto stale = folderDestination("Stale", folder / "stale");
    std::filesystem::create_directories(folder / "healthy");
    std::filesystem::create_directories(folder / "stale");
    configure({healthy, stale}, {sourceSet("Documents", {healthy.id, stale.id})});
    // The assertions below establish what this history leaves: the first destination healthy and
    // the second at risk.
    recordProvenAndStale(healthy.id, stale.id);
    const auto model = makeModel();
    EXPECT_EQ(model->state().assessments.at(healthy.id).state, HealthState::healthy);
    ASSERT_EQ(model->state().assessments.at(stale.id).state, HealthState::atRisk);
    // The overall state and headline are those of the worst destination, while the last backup
    // date still comes from the healthy one.
    EXPECT_EQ(model->overallState(), HealthState::atRisk);
    EXPECT_EQ(model->statusHeadline(), model->state().assessments.at(stale.id).headline);
    EXPECT_EQ(model->lastBackupDate(), start);
}

// Folders chosen in a set that lists no destination are backed up nowhere: with only kept
// backups, the status says so and how to send them somewhere, not how a kept backup fares.
TEST_F(AppModelStatusTest, FoldersThatNoDestinationReceivesAreSaidToGoNowhere) {
    const auto kept = folderDestination("Backups", folder / "kept");
    const auto other = folderDestination("Old laptop", folder / "other");
    const auto nowhere = sourceSet("What I keep", {});
    auto turnedOff = nowhere;
    turnedOff.isEnabled = false;
    auto noFolders = nowhere;
    noFolders.paths.clear();
    // Each case lists the folder sets present and whether the headline must be the going-nowhere
    // sentence.
    const struct Case {
        const char* label;
        std::vector<SourceSet> sets;
        bool goNowhere;
    } cases[] = {
        {"folders chosen, no destination listed", {nowhere}, true},
        {"listing only a destination removed since",
         {sourceSet("Documents", {RepositoryID::random()})},
         true},
        {"one set goes somewhere, another nowhere",
         {sourceSet("Documents", {other.id}), nowhere},
         true},
        {"the folders go into one of them", {sourceSet("Documents", {kept.id})}, false},
        {"no folder chosen", {noFolders}, false},
        {"the set is turned off", {turnedOff}, false},
        {"no set", {}, false},
    };
    // Compared exactly, so any change to the wording must be made here too.
    const std::string sentence =
        "The folders you chose are backed up nowhere: this computer backs up into none of its "
        "destinations. Press Back up here on a destination's card under Where it's kept, or add "
        "one there with Add destination.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case reconfigures before a fresh model is made, so no case sees another's sets.
        configure({kept, other}, c.sets);
        const auto model = makeModel();
        EXPECT_EQ(model->statusHeadline() == sentence, c.goNowhere) << model->statusHeadline();
        if (c.goNowhere) {
            // Only a going-nowhere headline pins the state; otherwise the state depends on the
            // kept destinations.
            EXPECT_EQ(model->overallState(), HealthState::attention);
        }
    }
}

TEST_F(AppModelStatusTest, ProtectedBytesComeFromTheNewestSuccessfulBackup) {
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    {
        // This store is gone when the scope closes, before the model is made, so the model reads
        // these records from the file.
        HistoryStore history(support / "history.sqlite");
        auto failed =
            HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::failed, start, start);
        failed.bytesProcessed = 900;
        history.record(failed);
        auto check = HistoryBuilder::run(destination.id, RunKind::structureCheck,
                                         RunOutcome::succeeded, start, start);
        check.bytesProcessed = 800;
        history.record(check);
    }
    auto model = makeModel();
    // Neither a failed backup nor a structure check counts, whatever bytes they processed.
    EXPECT_EQ(model->protectedBytes(), std::nullopt);

    const auto earlier = start - std::chrono::hours(2);
    auto older = HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::succeeded,
                                     earlier, earlier);
    older.bytesProcessed = 100;
    auto newer =
        HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::succeededWithOmissions,
                            earlier + std::chrono::hours(1), earlier + std::chrono::hours(1));
    newer.bytesProcessed = 200;
    model->history().record(older);
    model->history().record(newer);
    // Records added after the model exists are seen only after a refresh; the newer run wins with
    // 200 even though it succeeded with omissions.
    ASSERT_TRUE(test::refreshAndWait(*model));
    EXPECT_EQ(model->protectedBytes(), 200);
}

TEST_F(AppModelStatusTest, ReachabilityAndFreeSpaceFollowTheBackend) {
    const auto model = makeModel();
    auto local = folderDestination("Local", folder / "repo");
    auto onDisk = folderDestination("Folder on a disk", media / "DISK" / "repo");
    auto disk = diskDestination("Disk", "DISK");
    auto server = folderDestination("Server", "/");
    server.backend = RepositoryBackend::sftp("someone", "192.0.2.1", std::nullopt, "/backups");

    // A folder gone from the system disk is not waited for: its backups fail and say why.
    EXPECT_TRUE(model->isDestinationReachable(local));
    // No free space is read for a folder that does not exist.
    EXPECT_EQ(model->freeBytes(local), std::nullopt);
    // With the disk unplugged, a folder on it and the disk itself are out of reach.
    EXPECT_FALSE(model->isDestinationReachable(onDisk));
    EXPECT_FALSE(model->isDestinationReachable(disk));
    EXPECT_EQ(model->freeBytes(disk), std::nullopt);
    // A server is not tested over the network.
    EXPECT_TRUE(model->isDestinationReachable(server));
    EXPECT_EQ(model->freeBytes(server), std::nullopt);

    // Once the folder and the disk's mount point exist, each destination can be reached and its
    // free space read.
    std::filesystem::create_directories(folder / "repo");
    std::filesystem::create_directories(media / "DISK");
    EXPECT_TRUE(model->isDestinationReachable(local));
    EXPECT_TRUE(model->isDestinationReachable(disk));
    EXPECT_TRUE(model->isDestinationReachable(onDisk))
        << "its folder is gone from a disk that is there";
    EXPECT_THAT(model->freeBytes(local), testing::Optional(testing::Gt(0)));
    EXPECT_THAT(model->freeBytes(disk), testing::Optional(testing::Gt(0)));
}

TEST_F(AppModelStatusTest, TheLockOwnerTestNeverSignalsAGroupOrEveryProcess) {
    struct Case {
        const char* label;
        std::int64_t processID;
        bool alive;
    };
    // The child exits at once and waitpid reaps it, so its process ID is one that has finished.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    // For kill, zero would address the caller's process group and minus one every process it may
    // signal; both must count as not alive, as must an ID too large for pid_t rather than a
    // truncated one.
    for (const auto& c :
         {Case{"this process", getpid(), true}, Case{"init", 1, true},
          Case{"a finished child", child, false}, Case{"zero", 0, false},
          Case{"minus one", -1, false}, Case{"beyond 32 bits", std::int64_t{1} << 40, false}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AppModel::lockOwnerIsAlive(c.processID), c.alive);
    }
}

} // namespace
} // namespace stowlark::test
