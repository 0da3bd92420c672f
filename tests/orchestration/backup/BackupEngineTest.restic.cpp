/*
 * Runs real backups through BackupEngine against restic repositories that the EngineWorld fixture
 * builds. Each test then checks what the run left behind: the report, the single run record in the
 * history, the Log lines of the destination and the lock files in the repository folder. To test
 * how the engine retries, refuses or cleans up, some tests hold a repository's lock with a
 * SlowCheck (a throttled restic check on its own thread) and others plant another host's lock with
 * ForeignLock, then back up to that repository. The exact command line restic receives is captured
 * by a wrapper script that writes its arguments before it execs restic. The one test that runs
 * restic as another user skips itself unless run as root.
 */
#include "orchestration/backup/BackupEngine.hpp"

#include "core/system/Atomic.hpp"
#include "tests/orchestration/backup/BackupEngineFixture.hpp"
#include "tests/support/ForeignLock.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::EngineWorld;
using Assessment = StaleLockDetector::Assessment;

// Builds the text of the warning that a live-filesystem consistency mode gives for a reason, so
// that expectations follow ConsistencyMode's own wording. It dereferences warning() directly,
// relying on liveFilesystem always carrying one.
std::string liveWarning(const std::string& reason) {
    return *ConsistencyMode::liveFilesystem(reason).warning();
}

// recordingRestic is restic behind a script that first writes its arguments, one a line,
// to the file.
fs::path recordingRestic(const fs::path& folder, const fs::path& arguments) {
    const auto script = folder / "recording-restic";
    // printf '%s\n' "$@" writes each argument on its own line, so arguments that hold spaces stay
    // whole. exec then replaces the shell with restic, so restic's exit status and signals are the
    // ones the engine sees.
    test::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.string() +
                                "'\nexec " + test::resticExecutable + " \"$@\"\n");
    // owner_all includes the execute bit, without which the engine could not start the script as
    // its restic.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// argumentsAfterSubcommand are the recorded arguments that follow "backup".
std::vector<std::string> argumentsAfterSubcommand(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream text(test::readFile(file));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // Global options come before the subcommand, so cutting at the first "backup" keeps the
    // comparison free of them. If no "backup" line was recorded, the whole list comes back and
    // cannot match the expected vector.
    const auto backup = std::find(lines.begin(), lines.end(), "backup");
    return backup == lines.end() ? lines : std::vector<std::string>(backup + 1, lines.end());
}

// A clean backup with exclusions and one file system: restic gets exactly the command line
// below, and the report, the run record and the two lines say what restic did.
TEST(BackupEngineResticTest, ACleanBackupIsReportedRecordedAndLogged) {
    test::TemporaryFolder scratch;
    const auto argumentsFile = scratch / "arguments";
    // The third argument replaces the restic executable with the recording script, so every engine
    // call to restic is logged to argumentsFile.
    EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                      RetryPolicy::standard(), recordingRestic(scratch.path(), argumentsFile));
    const auto repository = world.initializedDestination();
    const auto source = world.folder / "source";
    test::writeFile(source / "keep.txt", "kept");
    // Notes.TMP matches *.tmp only when case is ignored, so its absence from the new files shows
    // that --iexclude took effect.
    test::writeFile(source / "Notes.TMP", "left out by a case-insensitive pattern");
    test::writeFile(source / "cache" / ".nobackup", "");
    test::writeFile(source / "cache" / "inside.txt", "left out by its marker");
    test::writeFile(source / "more" / "other.txt", "kept too");
    // more lies inside source yet is passed as a second path of its own; both appear after "--" in
    // the expected command line.
    auto sourceSet = EngineWorld::sourceSet({source.string(), (source / "more").string()});
    sourceSet.excludes.patterns = {"*.swp"};
    sourceSet.excludes.caseInsensitivePatterns = {"*.tmp"};
    sourceSet.excludes.excludeIfPresent = {".nobackup"};
    sourceSet.stayOnOneFileSystem = true;

    Atomic<int> progressCalls{0};
    // false asks for no snapshot, which is why the warning names snapshots as disabled for this
    // run.
    const auto report = world.engine().backUp(sourceSet, repository, false, [&](const auto&) {
        progressCalls.withLock([](int& calls) { ++calls; });
    });

    // The snapshot mount point, and everything under it, is excluded case-insensitively even
    // though this run uses no snapshot.
    const auto snapshotFolder = world.snapshots->snapshotMountPoint().string();
    // The expected order is: host, the two tags (the fixed one and the source set's id),
    // --one-file-system, the plain excludes, the case-insensitive excludes with the mount-point
    // pair added last, the markers, then "--", after which no argument can be read as an option.
    EXPECT_EQ(argumentsAfterSubcommand(argumentsFile),
              (std::vector<std::string>{"--host",
                                        Hostname::current(),
                                        "--tag",
                                        "stowlark",
                                        "--tag",
                                        sourceSet.id.description(),
                                        "--one-file-system",
                                        "--exclude",
                                        "*.swp",
                                        "--iexclude",
                                        "*.tmp",
                                        "--iexclude",
                                        snapshotFolder,
                                        "--iexclude",
                                        snapshotFolder + "/**",
                                        "--exclude-if-present",
                                        ".nobackup",
                                        "--",
                                        source.string(),
                                        (source / "more").string()}));
    EXPECT_EQ(report.outcome, RunOutcome::succeeded);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.attempts, 1);
    EXPECT_EQ(report.sourceSetID, sourceSet.id);
    EXPECT_EQ(report.filesNew, 3); // keep.txt, the marker and more/other.txt
    EXPECT_EQ(report.filesChanged, 0);
    EXPECT_GT(report.bytesAdded, 0);
    EXPECT_GT(report.bytesProcessed, 0);
    EXPECT_TRUE(report.omittedItems.empty());
    EXPECT_FALSE(report.usedSnapshot);
    EXPECT_EQ(report.consistencyWarning, liveWarning("snapshots are disabled for this run"));
    // True here although the backend has no local snapshots, whereas the run below, which asks for
    // a snapshot from the same kind of backend, gets false.
    EXPECT_TRUE(report.snapshotWasPossible);
    EXPECT_GE(report.duration(), 0);
    // A backup this small may end before restic prints any status line, so the relay of
    // progress is shown by the stopped backup below, which waits for it.

    ASSERT_TRUE(report.snapshotID);
    // Reads the repository back to check that the stored snapshot carries the host and the two
    // tags sent on the command line.
    const auto listed = world.driver->listSnapshots(world.reference(repository));
    const auto written = std::find_if(listed.begin(), listed.end(), [&](const auto& snapshot) {
        return snapshot.isIdentifiedBy(*report.snapshotID);
    });
    ASSERT_NE(written, listed.end()) << *report.snapshotID;
    EXPECT_EQ(written->hostname, Hostname::current());
    EXPECT_EQ(written->tags, (std::vector<std::string>{"stowlark", sourceSet.id.description()}));

    const auto record = world.onlyRun(repository.id);
    EXPECT_EQ(record.outcome, RunOutcome::succeeded);
    EXPECT_EQ(record.snapshotID, report.snapshotID);
    EXPECT_EQ(record.filesNew, 3);
    EXPECT_EQ(record.bytesAdded, report.bytesAdded);
    EXPECT_EQ(record.attemptCount, 1);
    EXPECT_EQ(record.errorCode, std::nullopt);
    const auto lines = world.lines(repository.id);
    // Exactly two lines are written: the live-disk warning first, then the outcome line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], *report.consistencyWarning);
    // Only the prefix is fixed, because the byte figure that follows depends on what restic
    // stored.
    EXPECT_TRUE(
        lines[1].starts_with("Backup of “Test destination” finished. 3 new and 0 changed, "))
        << lines[1];
    // Once backUp returns, the queue no longer holds the destination as busy.
    EXPECT_FALSE(world.queue->isBusy(repository.id));
}

TEST(BackupEngineResticTest, AnUnreadableFileIsRecordedAsAnOmission) {
    // restic runs as nobody through a wrapper script. Switching users, and making a file that
    // nobody cannot read, both need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs restic as another user, which needs root";
    }
    test::TemporaryFolder scratch;
    // others_exec lets nobody pass through the scratch folder to reach the wrapper script.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_exec);
    EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                      RetryPolicy::standard(), test::writeResticAsNobody(scratch.path()));
    // The same traversal right is needed on the fixture's folder, which holds the repository, the
    // cache and the source.
    fs::permissions(world.folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    const auto repository = world.destination(world.folder / "repo");
    // Made by root, then given to nobody, who runs the engine's restic.
    ResticDriver(test::resticExecutable, scratch / "root-cache")
        .initializeRepository(world.reference(repository));
    fs::create_directories(world.folder / "cache");
    test::giveToNobody(world.folder / "repo");
    test::giveToNobody(world.folder / "cache");
    const auto source = world.folder / "source";
    test::writeFile(source / "readable.txt", "anyone reads this");
    test::writeFile(source / "secret.txt", "nobody reads this");
    // Mode none on a file owned by root leaves nobody unable to read it, while readable.txt stays
    // open to all.
    fs::permissions(source / "secret.txt", fs::perms::none);

    // true asks for a snapshot. The backend has none, so the warning carries the backend's own
    // reason and snapshotWasPossible comes back false.
    const auto report =
        world.engine().backUp(EngineWorld::sourceSet({source.string()}), repository, true);
    EXPECT_EQ(report.outcome, RunOutcome::succeededWithOmissions)
        << (report.error ? report.error->what() : "");
    ASSERT_EQ(report.omittedItems.size(), 1u);
    EXPECT_NE(report.omittedItems[0].find("secret.txt"), std::string::npos);
    EXPECT_EQ(report.error, std::nullopt);
    // Only readable.txt is counted as new; the omitted file adds nothing.
    EXPECT_EQ(report.filesNew, 1);
    EXPECT_TRUE(report.snapshotID);
    EXPECT_EQ(report.consistencyWarning, liveWarning(NoSnapshotBackend::noLocalSnapshots));
    EXPECT_FALSE(report.snapshotWasPossible);

    const auto record = world.onlyRun(repository.id);
    EXPECT_EQ(record.outcome, RunOutcome::succeededWithOmissions);
    EXPECT_EQ(record.omittedItemCount, 1);
    // With one omission the outcome line uses the singular "item", and it is logged after the
    // warning.
    EXPECT_EQ(world.lines(repository.id),
              (std::vector<std::string>{
                  *report.consistencyWarning,
                  "Backup of “Test destination” finished, but 1 item could not be read."}));
}

// SlowCheck holds the repository's exclusive lock: reading all its data at 64 KiB/s takes
// about a minute.
class SlowCheck {
public:
    // Starts restic check, reading all data, on its own jthread with a 64 KiB/s download limit.
    // Its cache directory is the driver's with "-check" appended, so it shares no cache with the
    // engine's runs. The driver is captured by reference and must outlive the thread. Destroying
    // SlowCheck requests a stop through the token handed to run, then joins the thread.
    SlowCheck(ResticDriver& driver, const ResticRepositoryReference& repository) {
        ResticDriver::RunParameters parameters;
        parameters.repository = repository;
        parameters.globalOptions = driver.globalOptions();
        parameters.globalOptions->downloadLimitKiBps = 64;
        parameters.globalOptions->cacheDirectory = driver.cacheDirectory().string() + "-check";
        // Stores the process once the driver has launched it. Until then processID has nothing to
        // report.
        parameters.onProcess = [this](const std::shared_ptr<ResticProcess>& started) {
            process_.withLock([&](auto& held) { held = started; });
        };
        thread_ = std::jthread([&driver, parameters](std::stop_token stop) {
            driver.run(ResticCommand::check(std::nullopt, true), parameters, stop);
        });
    }

    // Returns nullopt before onProcess has fired, or when the process gives no identifier.
    std::optional<std::int64_t> processID() {
        return process_.withLock(
            [](auto& held) { return held ? held->processIdentifier() : std::nullopt; });
    }

    /// kill ends restic at once, leaving its lock behind.
    void kill() {
        // Sends SIGKILL only when the process is known, but always joins, so when kill returns the
        // check has ended.
        if (const auto id = processID()) {
            ::kill(static_cast<pid_t>(*id), SIGKILL);
        }
        thread_.join();
    }

private:
    // Written from the check's thread through onProcess and read from the test thread, hence the
    // lock around it.
    Atomic<std::shared_ptr<ResticProcess>> process_;
    std::jthread thread_;
};

// A repository locked by a run that still goes is retried under the policy, each retry leaving
// a warning line, and the run is recorded once with the verdict on the lock, probably active,
// and the sentence that says to wait.
TEST(BackupEngineResticTest, ALiveLockIsRetriedAndItsLockJudged) {
    EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                      test::quickRetries(3));
    const auto repository = world.initializedDestination();
    const auto source = world.folder / "source";
    // 4 MiB read at 64 KiB/s is 4096 / 64 = 64 seconds of reading, which keeps the check's lock in
    // place for the whole test.
    test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 7));
    // A first backup made straight through the driver gives the check data to read. It leaves no
    // run record, so onlyRun later sees only the engine's run.
    world.driver->backup(world.reference(repository), {source.string()}, {}, {}, std::nullopt,
                         false, false);
    SlowCheck check(*world.driver, world.reference(repository));
    // Waiting for the lock file ensures the engine meets the lock on its very first attempt.
    ASSERT_TRUE(test::waitForLockFile(world.folder / "repo"));
    const auto holder = check.processID();
    ASSERT_TRUE(holder);

    const auto sourceSet = EngineWorld::sourceSet({source.string()});
    const auto locked = world.engine().backUp(sourceSet, repository, false);
    EXPECT_EQ(locked.outcome, RunOutcome::failed);
    ASSERT_TRUE(locked.error);
    EXPECT_TRUE(locked.error->is<StowlarkError::RepositoryLocked>()) << locked.error->what();
    EXPECT_EQ(locked.attempts, 3);
    ASSERT_TRUE(locked.lockAssessment);
    // The check's process is still alive, so the lock is judged probably active rather than stale.
    EXPECT_TRUE(locked.lockAssessment->is<Assessment::ProbablyActive>())
        << StaleLockDetector::explanation(*locked.lockAssessment);
    EXPECT_EQ(world.onlyRun(repository.id).attemptCount, 3);
    const auto lines = world.lines(repository.id);
    ASSERT_EQ(lines.size(), 3u);
    // Attempts 1 and 2 each log a retry line carrying the error's code. The third failure ends the
    // run with the failure line instead of a retry line.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_TRUE(lines[attempt - 1].starts_with("Backup of “Test destination”: attempt " +
                                                   std::to_string(attempt) +
                                                   " failed (repo_locked); retrying in "))
            << lines[attempt - 1];
    }
    EXPECT_EQ(lines[2],
              "Backup of “Test destination” failed: " + locked.error->plainEnglishMessage());

    EXPECT_EQ(locked.error->suggestedFix(), "Wait for the other run to finish.");
}

// A lock that a killed check of this computer left is nobody's: the next backup to that
// destination removes it and runs at once, with no retry, no pause and no "busy" sentence.
// Another destination's lock, held by a check that still runs, stays where it is.
TEST(BackupEngineResticTest, ALockLeftByAKilledCheckIsRemovedAndTheBackupRunsAtOnce) {
    EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                      test::quickRetries(3));
    // There are two destinations: one whose check is killed, and one whose check keeps running.
    // This shows that cleanup touches only the lock of a dead process.
    auto left = world.initializedDestination("left");
    // Gives the destination the name that the removal line is expected to quote.
    left.name = "Left";
    const auto busy = world.initializedDestination("busy");
    const auto source = world.folder / "source";
    test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 7));
    for (const auto& repository : {left, busy}) {
        world.driver->backup(world.reference(repository), {source.string()}, {}, {}, std::nullopt,
                             false, false);
    }
    SlowCheck killed(*world.driver, world.reference(left));
    ASSERT_TRUE(test::waitForLockFile(world.folder / "left"));
    // The holder's process id is read before the kill, so the removal line can be matched against
    // it.
    const auto holder = killed.processID();
    ASSERT_TRUE(holder);
    killed.kill();
    // The running check is started only after the kill, so busy's lock is live while the engine
    // backs up to left.
    SlowCheck running(*world.driver, world.reference(busy));
    ASSERT_TRUE(test::waitForLockFile(world.folder / "busy"));

    const auto report =
        world.engine().backUp(EngineWorld::sourceSet({source.string()}), left, false);
    EXPECT_EQ(report.outcome, RunOutcome::succeeded) << (report.error ? report.error->what() : "");
    EXPECT_EQ(report.attempts, 1);
    EXPECT_EQ(world.onlyRun(left.id).attemptCount, 1);
    const auto lines = world.lines(left.id);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Removed the lock that a stopped run of this computer (process " +
                                 std::to_string(*holder) + ") left on “Left”.");
    // No line mentions a retry or a busy destination: the dead lock was removed before the first
    // attempt could fail.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("retrying"), std::string::npos) << line;
        EXPECT_EQ(line.find("busy"), std::string::npos) << line;
    }
    EXPECT_TRUE(test::lockFiles(world.folder / "left").empty());
    // busy keeps its single lock, and no run was recorded for busy, because the engine never
    // backed up there.
    EXPECT_EQ(test::lockFiles(world.folder / "busy").size(), 1u);
    EXPECT_TRUE(world.history->recentRuns(10, busy.id).empty());
}

// Another computer's lock is told as restic judges it, on each destination alone: one left two
// hours ago is stale, so the backup gives up at once, saying so and offering its removal; one
// renewed just now is busy, so that backup is tried again and then says to wait. One dated
// ahead of this computer's clock is tried again no more than a live one, and says so.
TEST(BackupEngineResticTest, AnotherComputersStaleLockIsNotRetriedWhileItsLiveLockIs) {
    using namespace std::chrono_literals;
    EngineWorld world(std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
                      test::quickRetries(3));
    const auto stale = world.initializedDestination("stale");
    const auto busy = world.initializedDestination("busy");
    const auto now = std::chrono::system_clock::now();
    // A lock from another host dated two hours back; the engine takes it for stale.
    test::ForeignLock{"other-box", 4242, now - 2h, true}.writeInto(world.folder / "stale",
                                                                   EngineWorld::password);
    // A lock from the same other host, dated now; the engine takes it for busy.
    test::ForeignLock{"other-box", 4243, now, true}.writeInto(world.folder / "busy",
                                                              EngineWorld::password);
    const auto source = world.folder / "source";
    test::writeFile(source / "a.txt", "a");
    const auto sourceSet = EngineWorld::sourceSet({source.string()});

    // The stale lock fails on the first attempt and is not transient, so there is no retry and
    // only the failure line is logged.
    const auto refused = world.engine().backUp(sourceSet, stale, false);
    EXPECT_EQ(refused.outcome, RunOutcome::failed);
    EXPECT_EQ(refused.attempts, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->plainEnglishMessage(),
              "This backup destination has been locked by “other-box” for 2 hours. That usually "
              "means a backup was interrupted.");
    EXPECT_EQ(refused.error->suggestedFix(),
              "If no backup is still running on that computer, choose “Remove the lock…” on this "
              "destination's card under “Where it's kept”.");
    EXPECT_FALSE(refused.error->isTransient());
    EXPECT_EQ(world.lines(stale.id).size(), 1u);

    // The fresh foreign lock is transient, so all three attempts are spent before the run fails.
    const auto waited = world.engine().backUp(sourceSet, busy, false);
    EXPECT_EQ(waited.attempts, 3);
    ASSERT_TRUE(waited.error);
    EXPECT_EQ(waited.error->plainEnglishMessage(),
              "This backup destination is busy — “other-box” is using it right now.");
    EXPECT_EQ(waited.error->suggestedFix(), "Wait for the other run to finish.");

    const auto ahead = world.initializedDestination("ahead");
    // Half a minute past the whole minute, so that the seconds restic takes to read it leave
    // the minutes it is told with as they are.
    test::ForeignLock{"shell-box", 4244, std::chrono::system_clock::now() + 2h + 5min + 30s, true}
        .writeInto(world.folder / "ahead", EngineWorld::password);
    const auto early = world.engine().backUp(sourceSet, ahead, false);
    EXPECT_EQ(early.attempts, 3);
    ASSERT_TRUE(early.error);
    EXPECT_EQ(early.error->plainEnglishMessage(),
              "This backup destination is locked by “shell-box” (user “someone”, process 4244), "
              "and the lock is dated 2 hours 5 minutes ahead of this computer's clock.");
    EXPECT_EQ(early.error->suggestedFix(),
              "Wait for the other run to finish, and check the date and time on both computers.");
    // Being transient, the lock is retried just as a live lock is: three attempts, no more.
    EXPECT_TRUE(early.error->isTransient());
    // No lock was this computer's to remove.
    for (const auto* name : {"stale", "busy", "ahead"}) {
        EXPECT_EQ(test::lockFiles(world.folder / name).size(), 1u) << name;
    }
}

// restic 0.14's backups share their locks: one killed mid-backup leaves its lock behind, yet
// the next backup runs beside it.
TEST(BackupEngineResticTest, ALockLeftByABackupKilledMidwayDoesNotStopTheNext) {
    EngineWorld world;
    const auto repository = world.initializedDestination();
    const auto source = world.folder / "source";
    test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 8));
    // The process slot is filled by onProcess from the thread that runs restic and read by the
    // test after the lock appears.
    Atomic<std::shared_ptr<ResticProcess>> process;
    ResticDriver::RunParameters parameters;
    parameters.repository = world.reference(repository);
    parameters.globalOptions = world.driver->globalOptions();
    // A 64 KiB/s upload limit keeps the 4 MiB backup running long enough to be killed midway.
    parameters.globalOptions->uploadLimitKiBps = 64;
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& started) {
        process.withLock([&](auto& held) { held = started; });
    };
    const auto sourceSet = EngineWorld::sourceSet({source.string()});
    // Runs the engine's own backup command straight through the driver, outside the engine, so
    // this killed run leaves neither a run record nor a Log line.
    std::jthread killed([&] {
        world.driver->run(BackupEngine::backupCommand(sourceSet, sourceSet.paths, {}, "elsewhere"),
                          parameters);
    });
    ASSERT_TRUE(test::waitForLockFile(world.folder / "repo"));
    const auto id = process.withLock([](auto& held) { return held->processIdentifier(); });
    ASSERT_TRUE(id);
    ::kill(static_cast<pid_t>(*id), SIGKILL);
    killed.join();
    const auto left = test::lockFiles(world.folder / "repo");
    // Exactly one lock is left by the killed backup.
    ASSERT_EQ(left.size(), 1u);

    const auto report = world.engine().backUp(sourceSet, repository, false);
    EXPECT_EQ(report.outcome, RunOutcome::succeeded) << (report.error ? report.error->what() : "");
    // The lock files are unchanged: the next backup ran beside the leftover lock, neither removing
    // it nor leaving one of its own.
    EXPECT_EQ(test::lockFiles(world.folder / "repo"), left);
}

TEST(BackupEngineResticTest, AWrongPasswordIsNotRetried) {
    EngineWorld world;
    const auto repository = world.initializedDestination();
    // Replaces the stored password of the destination, so restic cannot open the repository.
    world.credentials->setSecret("not the password", SecretKind::repositoryPassword, repository.id);
    const auto report = world.engine().backUp(
        EngineWorld::sourceSet({world.folder.path().string()}), repository, false);
    EXPECT_EQ(report.outcome, RunOutcome::failed);
    ASSERT_TRUE(report.error);
    EXPECT_TRUE(report.error->is<StowlarkError::WrongPassword>()) << report.error->what();
    // A wrong password is not transient, so only one attempt is made.
    EXPECT_EQ(report.attempts, 1);
    // The live-disk warning is logged only for runs that succeed, so this failed run leaves the
    // failure line alone.
    EXPECT_EQ(world.lines(repository.id),
              std::vector<std::string>{"Backup of “Test destination” failed: " +
                                       report.error->plainEnglishMessage()});
}

// Stopping a running backup interrupts restic, which removes its lock; the run is recorded as
// canceled with the attempt that was under way. While it runs it is on record as open, and its
// record takes the open run's place.
TEST(BackupEngineResticTest, AStopDuringTheRunEndsResticAndRecordsTheRunAsCanceled) {
    EngineWorld world;
    const auto repository = world.initializedDestination();
    const auto source = world.folder / "source";
    test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 9));
    auto options = world.driver->globalOptions();
    // A 64 KiB/s upload limit keeps restic busy long enough to be stopped while it runs.
    options.uploadLimitKiBps = 64;
    // The options are set on the driver itself, so the engine's own restic runs pick them up.
    world.driver->setGlobalOptions(options);

    std::optional<BackupRunReport> report;
    Atomic<int> progressCalls{0};
    // backUp blocks until the run ends, so it runs on a thread of its own while the test watches
    // and then cancels.
    std::jthread run([&] {
        report = world.engine().backUp(
            EngineWorld::sourceSet({source.string()}), repository, false,
            [&](const OperationProgress&) { progressCalls.withLock([](int& calls) { ++calls; }); });
    });
    // restic 0.14 interrupted just after it wrote its lock may leave the lock behind; once it
    // reports progress, it is past that point.
    ASSERT_TRUE(test::waitUntil(
        [&] { return progressCalls.withLock([](int& calls) { return calls > 0; }); }));
    ASSERT_FALSE(test::lockFiles(world.folder / "repo").empty());
    // While restic runs, the history holds one open backup run for this destination, tagged with
    // the current process.
    const auto open = world.history->openRuns();
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open.front().repositoryID, repository.id.description());
    EXPECT_EQ(open.front().kind, RunKind::backup);
    EXPECT_EQ(open.front().process, ProcessIdentity::current());
    // Cancels by destination id; the run thread then returns a report, which join waits for.
    world.engine().cancel(repository.id);
    run.join();
    ASSERT_TRUE(report);
    EXPECT_TRUE(world.history->openRuns().empty());
    // The finished record keeps the open run's id, so the open entry was replaced rather than
    // joined by a second run.
    EXPECT_EQ(world.onlyRun(repository.id).id, open.front().id);
    // The open run stores its start time to the millisecond, so the report's start time is floored
    // before the comparison.
    EXPECT_EQ(open.front().startedAt,
              std::chrono::floor<std::chrono::milliseconds>(report->startedAt));
    EXPECT_EQ(open.front().sourceSetID, report->sourceSetID->description());
    EXPECT_EQ(report->outcome, RunOutcome::canceled);
    EXPECT_EQ(report->error, StowlarkError::canceled());
    EXPECT_EQ(report->attempts, 1);
    EXPECT_EQ(report->snapshotID, std::nullopt);
    // The interrupted restic removed its own lock, as the test's opening comment says it would.
    EXPECT_TRUE(test::lockFiles(world.folder / "repo").empty());
    EXPECT_EQ(world.onlyRun(repository.id).outcome, RunOutcome::canceled);
    EXPECT_EQ(world.lines(repository.id),
              std::vector<std::string>{"Backup of “Test destination” was stopped."});
    EXPECT_FALSE(world.queue->isBusy(repository.id));
}

TEST(BackupEngineResticTest, ADiskThatIsNotConnectedFailsAtOnce) {
    EngineWorld world;
    auto repository = world.destination(world.folder / "unused");
    // An external disk with a random label that no connected disk carries, so the destination
    // cannot be found and the run fails before restic could run at all.
    repository.backend = RepositoryBackend::externalDisk(
        "Stowlark Test Disk " + RepositoryID::random().description(), "Backups", std::nullopt);
    const auto report = world.engine().backUp(
        EngineWorld::sourceSet({world.folder.path().string()}), repository, false);
    EXPECT_EQ(report.outcome, RunOutcome::failed);
    ASSERT_TRUE(report.error);
    EXPECT_TRUE(report.error->is<StowlarkError::RepositoryNotFound>())
        << report.error->code() << ": " << report.error->what();
    EXPECT_EQ(report.attempts, 1);
    // The record stores the error's code as its text.
    EXPECT_EQ(world.onlyRun(repository.id).errorCode, std::string(report.error->code()));
}

} // namespace
} // namespace stowlark
