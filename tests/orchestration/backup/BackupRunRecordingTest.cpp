/*
 * Checks how recordBackupRun and runRecord turn a BackupRunReport into one run row and the Log
 * lines of the HistoryStore, and how structuralDescription writes an error as its case name with
 * labelled values. Each test builds a report from succeeded(), changes the fields it is about and
 * records it into an in-memory history. It then reads back the run rows, or the destination's
 * lines oldest first. Further tests check that the stored detail keeps the error's code and a
 * description with the host left out, that sentences and fixes read back whole whatever brackets
 * they hold, and that a history refusing inserts leaves recording to return normally.
 */
#include "orchestration/backup/BackupRunRecording.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Uuid.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Date.hpp"
#include "orchestration/backup/ErrorDescription.hpp"
#include "orchestration/snapshots/ConsistencyMode.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace stowlark {
namespace {

// A fixed start instant; finishedAt is set 42 seconds after it, and the run's duration is checked
// against that.
const Date started = dateFromUnixSeconds(1'700'000'000);
// The Log shows no destination beside a line: each outcome line names it.
constexpr std::string_view destinationName = "USB disk";
// The warning of a run that asked for no snapshot, reused as every test's live-disk line.
const std::string liveWarning =
    *ConsistencyMode::liveFilesystem("snapshots are disabled for this run").warning();

// Every counter is nonzero and distinct, so each field's passage into the record can be told
// apart. For example, 12 new + 3 changed + 400 unmodified gives a file count of 415, and 1,234,567
// bytes added appear in the line as "1.2 MB".
BackupRunReport succeeded() {
    BackupRunReport report;
    report.repositoryID = RepositoryID::random();
    report.sourceSetID = SourceSetID::random();
    report.outcome = RunOutcome::succeeded;
    report.startedAt = started;
    report.finishedAt = addingSeconds(started, 42);
    report.snapshotID = "8c0322db";
    report.bytesProcessed = 9'000'000;
    report.bytesAdded = 1'234'567;
    report.filesNew = 12;
    report.filesChanged = 3;
    report.filesUnmodified = 400;
    report.attempts = 1;
    return report;
}

// The defaulted equality lets a whole vector of lines be compared in one EXPECT_EQ, level and
// message together.
struct Line {
    LogLevel level;
    std::string message;
    bool operator==(const Line&) const = default;
};

// backupLines are the "backup" lines of the destination, oldest first. The history lists
// the newest first, lines of one instant the last written first.
std::vector<Line> backupLines(const HistoryStore& history, const RepositoryID& repository) {
    // Asks for up to 100 entries at debug level and above, then reverses them to oldest first.
    // Each entry is also checked to be a "backup" line of this destination.
    auto entries = history.logEntries(std::nullopt, LogLevel::debug, 100);
    std::reverse(entries.begin(), entries.end());
    std::vector<Line> lines;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.category, "backup");
        EXPECT_EQ(entry.repositoryID, repository.description());
        lines.push_back({entry.level, entry.message});
    }
    return lines;
}

TEST(BackupRunRecordingTest, RecordsOneRunRecordWithTheReportsValues) {
    const test::PinnedLocale locale;
    auto history = HistoryStore::inMemory();
    auto report = succeeded();
    // Two listed paths give the record omittedItemCount 2.
    report.omittedItems = {"/a", "/b"};
    report.outcome = RunOutcome::succeededWithOmissions;
    report.usedSnapshot = true;
    recordBackupRun(history, report, destinationName);

    const auto runs = history.recentRuns(10, report.repositoryID);
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs[0];
    // The run id is a 36-character UUID string that round-trips through Uuid unchanged.
    EXPECT_EQ(run.id.size(), 36u);
    ASSERT_TRUE(Uuid::fromString(run.id));
    EXPECT_EQ(Uuid::fromString(run.id)->uuidString(), run.id);
    EXPECT_EQ(run.repositoryID, report.repositoryID.description());
    EXPECT_EQ(run.sourceSetID, report.sourceSetID->description());
    EXPECT_EQ(run.kind, RunKind::backup);
    EXPECT_EQ(run.outcome, RunOutcome::succeededWithOmissions);
    EXPECT_EQ(run.startedAt, started);
    // finishedAt minus startedAt, which is 42 seconds.
    EXPECT_EQ(run.duration(), 42);
    EXPECT_EQ(run.snapshotID, "8c0322db");
    EXPECT_EQ(run.bytesProcessed, 9'000'000);
    EXPECT_EQ(run.bytesAdded, 1'234'567);
    // The file count is 12 + 3 + 400 = 415; unmodified files count too.
    EXPECT_EQ(run.fileCount(), 415);
    EXPECT_EQ(run.omittedItemCount, 2);
    EXPECT_TRUE(run.usedSnapshot);
    EXPECT_EQ(run.errorCode, std::nullopt);
    EXPECT_EQ(run.errorDetail, std::nullopt);
    EXPECT_EQ(run.attemptCount, 1);
}

// The consistency warning is logged only for runs that succeeded, before the outcome line.
TEST(BackupRunRecordingTest, WritesTheWarningOfALiveDiskRunThatSucceededThenTheOutcome) {
    const test::PinnedLocale locale;
    struct Case {
        const char* label;
        RunOutcome outcome;
        std::optional<StowlarkError> error;
        std::vector<Line> expected;
    };
    const std::vector<Case> cases{
        {"succeeded",
         RunOutcome::succeeded,
         std::nullopt,
         {{LogLevel::warning, liveWarning},
          {LogLevel::info, "Backup of “USB disk” finished. 12 new and 3 changed, 1.2 MB added."}}},
        {"with omissions",
         RunOutcome::succeededWithOmissions,
         std::nullopt,
         {{LogLevel::warning, liveWarning},
          {LogLevel::warning, "Backup of “USB disk” finished, but 2 items could not be read."}}},
        {"failed",
         RunOutcome::failed,
         StowlarkError::timedOut(3600),
         {{LogLevel::error,
           "Backup of “USB disk” failed: " + StowlarkError::timedOut(3600).plainEnglishMessage()}}},
        {"failed without an error",
         RunOutcome::failed,
         std::nullopt,
         {{LogLevel::error, "Backup of “USB disk” failed: No detail."}}},
        {"canceled",
         RunOutcome::canceled,
         StowlarkError::canceled(),
         {{LogLevel::info, "Backup of “USB disk” was stopped."}}},
    };
    // Each case records into a fresh history, so no case's lines mix with another's, and exactly
    // one run is counted each time.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.label);
        auto history = HistoryStore::inMemory();
        auto report = succeeded();
        report.outcome = example.outcome;
        report.error = example.error;
        // Every case carries the warning, yet only the two succeeded outcomes log it, and they log
        // it before the outcome line.
        report.consistencyWarning = liveWarning;
        // The omissions case needs listed items for the "2 items" in its line.
        if (example.outcome == RunOutcome::succeededWithOmissions) {
            report.omittedItems = {"/a", "/b"};
        }
        recordBackupRun(history, report, destinationName);
        EXPECT_EQ(backupLines(history, report.repositoryID), example.expected);
        EXPECT_EQ(history.totalRunCount(), 1);
    }
}

// Where no snapshot is possible every backup reads the live disk: that is information. Where a
// snapshot was possible and was not had, it stays a warning.
TEST(BackupRunRecordingTest, TheLiveDiskLineIsAWarningOnlyWhereASnapshotWasPossible) {
    const test::PinnedLocale locale;
    struct Case {
        const char* label;
        ConsistencyMode mode;
        LogLevel level;
    };
    const std::vector<Case> cases{
        {"no snapshot possible", ConsistencyMode::noSnapshotPossible("no local snapshots here"),
         LogLevel::info},
        {"the snapshot failed",
         ConsistencyMode::liveFilesystem("could not create a local snapshot: no space"),
         LogLevel::warning},
        {"the run asked for none", ConsistencyMode::liveFilesystem("snapshots are disabled"),
         LogLevel::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto history = HistoryStore::inMemory();
        auto report = succeeded();
        // The mode supplies both the warning text and whether a snapshot was possible. The line's
        // level follows the latter: info for noSnapshotPossible, warning for both live-filesystem
        // cases.
        report.consistencyWarning = c.mode.warning();
        report.snapshotWasPossible = c.mode.snapshotWasPossible();
        recordBackupRun(history, report, destinationName);
        const auto lines = backupLines(history, report.repositoryID);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], (Line{c.level, *c.mode.warning()}));
        // The outcome line of a succeeded run stays info whatever the warning's level.
        EXPECT_EQ(lines[1].level, LogLevel::info);
    }
}

TEST(BackupRunRecordingTest, CountsUnreadableItemsBeyondThoseListed) {
    auto history = HistoryStore::inMemory();
    auto report = succeeded();
    report.outcome = RunOutcome::succeededWithOmissions;
    report.omittedItems = {"/a", "/b"};
    // 2 listed plus 1,999,998 more gives a record count of 2,000,000, and the line counts all of
    // them, not just the listed paths.
    report.moreOmittedItems = 1999998;
    EXPECT_EQ(runRecord(report).omittedItemCount, 2000000);
    recordBackupRun(history, report, destinationName);
    const auto lines = backupLines(history, report.repositoryID);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message,
              "Backup of “USB disk” finished, but 2000000 items could not be read.");
}

TEST(BackupRunRecordingTest, KeepsTheErrorsCodeAndItsRedactedDetail) {
    auto report = succeeded();
    report.outcome = RunOutcome::canceled;
    report.error = StowlarkError::canceled();
    auto record = runRecord(report);
    EXPECT_EQ(record.errorCode, "canceled");
    // The stored detail is the plain sentence followed by the structural description in square
    // brackets.
    EXPECT_EQ(record.errorDetail, StowlarkError::canceled().plainEnglishMessage() + " [canceled]");

    report.outcome = RunOutcome::failed;
    report.error = StowlarkError::timedOut(3600);
    record = runRecord(report);
    EXPECT_EQ(record.errorCode, "timed_out");
    EXPECT_EQ(record.errorDetail,
              report.error->plainEnglishMessage() + " [timedOut(after: 3600.0)]");

    // The repository address names a host, yet the stored detail keeps only the case name and its
    // label, not the host.
    report.error = StowlarkError::networkUnreachable("sftp:ana@nas.example.com:/srv/backups",
                                                     "ssh: connect refused");
    record = runRecord(report);
    ASSERT_TRUE(record.errorDetail);
    EXPECT_EQ(record.errorDetail->find("nas.example.com"), std::string::npos)
        << *record.errorDetail;
    EXPECT_NE(record.errorDetail->find("networkUnreachable(repository: "), std::string::npos);
}

TEST(BackupRunRecordingTest, DescribesEachErrorByItsCaseAndLabelledValues) {
    LockInfo lock;
    lock.repository = "/srv/repo";
    lock.hostname = "ana-laptop";
    lock.processID = 4242;
    lock.age = 90;
    // Each expected text gives the case name, then the values labelled in order. Strings are
    // quoted with inner quotes escaped, an absent value is written nil, and doubles carry a
    // decimal (3600 becomes 3600.0; 0.25 stays). A "[" inside a string is escaped as "\[", as the
    // networkUnreachable case shows.
    const std::vector<std::pair<StowlarkError, std::string>> cases{
        {StowlarkError::timedOut(3600), "timedOut(after: 3600.0)"},
        {StowlarkError::timedOut(0.25), "timedOut(after: 0.25)"},
        {StowlarkError::canceled(), "canceled"},
        {StowlarkError::wrongPassword("/srv/repo"), "wrongPassword(repository: \"/srv/repo\")"},
        {StowlarkError::permissionDenied(std::nullopt, "no \"key\""),
         "permissionDenied(path: nil, detail: \"no \\\"key\\\"\")"},
        {StowlarkError::permissionDenied(std::nullopt, "Stat: Access Denied.",
                                         StowlarkError::Refuser::objectStorage),
         "permissionDenied(path: nil, detail: \"Stat: Access Denied.\", refuser: "
         "objectStorage)"},
        {StowlarkError::hostKeyUnverified("sftp:ann@nas:/r", true, "changed"),
         "hostKeyUnverified(repository: \"sftp:ann@nas:/r\", changed: true, detail: "
         "\"changed\", knownHost: \"\")"},
        {StowlarkError::networkUnreachable("r", "dial tcp [::1]:22: refused"),
         "networkUnreachable(repository: \"r\", detail: \"dial tcp \\[::1]:22: refused\")"},
        {StowlarkError::incompleteBackup(2, {"/a", "/b"}),
         "incompleteBackup(unreadableCount: 2, examples: [\"/a\", \"/b\"])"},
        {StowlarkError::resticFailed(-1, "boom"), "resticFailed(exitCode: -1, message: \"boom\")"},
        {StowlarkError::resticUnavailable(ResticUnavailableReason::notExecutable("/x")),
         "resticUnavailable(reason: notExecutable(path: \"/x\"))"},
        {StowlarkError::repositoryLocked(lock),
         "repositoryLocked(LockInfo(repository: \"/srv/repo\", hostname: \"ana-laptop\", "
         "processID: 4242, user: nil, age: 90.0, lockID: nil))"},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(structuralDescription(error), expected);
    }
}

// A failed run's sentence reads back whole from the history whatever brackets the sentence or
// the error's texts hold (ssh names a server on another port "[host]:port"), and the finding
// the card, the hero and the notification show gives the error's own fix.
TEST(BackupRunRecordingTest, TheStoredSentenceAndFixReadBackWholeWhateverBracketsTheyHold) {
    // The known host in ssh's "[host]:port" form; brackets of this kind are what the test feeds
    // through the history.
    const std::string knownHost = "[127.0.0.1]:2299";
    LockInfo lock;
    // A hostname holding a bracket and a parenthesis, to test the sentence built from the lock.
    lock.hostname = "Photos [wd(";
    lock.age = 20;
    const StowlarkError cases[] = {
        StowlarkError::hostKeyUnverified(
            "sftp://ann@127.0.0.1:2299//srv/b", true,
            "subprocess ssh: Host key for [127.0.0.1]:2299 has changed and you have requested "
            "strict checking.",
            knownHost),
        StowlarkError::hostKeyUnverified(
            "sftp://ann@127.0.0.1:2299//srv/b", false,
            "subprocess ssh: No ED25519 host key is known for [127.0.0.1]:2299 and you have "
            "requested strict checking.",
            knownHost),
        StowlarkError::permissionDenied("/home/ann/Photos [WD]",
                                        "open /home/ann/Photos [WD]: permission denied"),
        StowlarkError::permissionDenied(std::nullopt,
                                        "subprocess ssh: ann@[::1]: Permission denied (publickey).",
                                        StowlarkError::Refuser::sftpServer),
        StowlarkError::repositoryNotFound("sftp://ann@[::1]:2299//srv/b [old]"),
        StowlarkError::repositoryLocked(lock),
        StowlarkError::corruptedPack("/srv/b", {"1a2b3c4d"}, "pack 1a2b3c4d [damaged]"),
    };
    // The clock stands an hour after the last success when health findings are judged.
    const TestClock clock(addingSeconds(started, 3600));
    for (const auto& error : cases) {
        SCOPED_TRACE(error.plainEnglishMessage());
        auto history = HistoryStore::inMemory();
        auto report = succeeded();
        report.outcome = RunOutcome::failed;
        report.error = error;
        recordBackupRun(history, report, destinationName);
        const auto runs = history.recentRuns(1, report.repositoryID);
        ASSERT_EQ(runs.size(), 1u);
        // The sentence read back from the history must equal the error's own sentence, brackets
        // and all.
        const auto sentence = runs[0].errorSentence();
        EXPECT_EQ(sentence, error.plainEnglishMessage());
        // Rebuilds an error from the stored code, the sentence read back and the known host, then
        // checks that its fix matches the original's.
        const auto read =
            StowlarkError::ofStoredCode(error.code(), sentence.value_or(""), knownHost);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->suggestedFix(), error.suggestedFix());

        HealthInputs inputs;
        inputs.repositoryName = std::string(destinationName);
        inputs.knownHost = knownHost;
        inputs.lastSuccessfulBackup = started;
        inputs.consecutiveBackupFailures = 1;
        inputs.lastBackupFailure = runs[0];
        const auto findings = healthFindings(inputs, clock);
        const auto failing =
            std::ranges::find(findings, HealthFinding::Kind::backupFailing, &HealthFinding::kind);
        ASSERT_NE(failing, findings.end());
        // The error's own sentence, whole: none of the stored description's text reaches it.
        EXPECT_EQ(failing->message,
                  "The last backup to “USB disk” failed. " + error.plainEnglishMessage());
        // Transient errors get the line about trying again on schedule; others get their own
        // suggested fix.
        EXPECT_EQ(failing->suggestion, error.isTransient() ? "Stowlark will try again on schedule."
                                                           : error.suggestedFix());
    }
}

// A row written before the description escaped its brackets reads as well as the text allows:
// a quoted "[" that opens no case is passed over.
TEST(BackupRunRecordingTest, RowsOfTheOlderFormStillReadTheirSentence) {
    // The sentence of a changed host key; the stored rows below append an older-form description
    // to it.
    const std::string changed =
        StowlarkError::hostKeyUnverified("", true, "").plainEnglishMessage();
    struct Case {
        const char* label;
        std::string stored;
        std::optional<std::string> sentence;
    } cases[] = {
        {"ssh's host and port in the detail",
         changed + " [hostKeyUnverified(repository: \"‹sftp destination›\", changed: true, "
                   "detail: \"subprocess ssh: Host key for [127.0.0.1]:2299 has changed and you "
                   "have requested strict checking.\")]",
         changed},
        {"a list of packs",
         "Some of the stored data files are damaged. [corruptedPack(repository: \"/srv/b\", "
         "packs: [\"1a2b\"], detail: \"x\")]",
         "Some of the stored data files are damaged."},
        {"stopped", "The operation was stopped. [canceled]", "The operation was stopped."},
        {"a restore's plain sentence", "Stowlark was not allowed to read “Photos [WD]”.",
         "Stowlark was not allowed to read “Photos [WD]”."},
        {"a plain sentence ending in brackets", "Could not read “x [old]”",
         "Could not read “x [old]”"},
    };
    // Only errorDetail is set. errorSentence must cut at the bracket that opens a case, passing
    // over a "[" inside quoted text, and must return the whole text when no case follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RunRecord record;
        record.errorDetail = c.stored;
        EXPECT_EQ(record.errorSentence(), c.sentence);
    }
}

// A history whose writes fail changes nothing for the run: recording returns normally, and
// each write that can still be made is made once.
TEST(BackupRunRecordingTest, AHistoryThatRefusesWritesIsSkippedQuietly) {
    // Each case names the table whose inserts are refused and the counts of runs and lines
    // expected afterwards.
    struct Case {
        const char* label;
        const char* trigger;
        std::int64_t runs;
        std::size_t lines;
    };
    for (const auto& example : {Case{"refusing run records", "run", 0, 1},
                                Case{"refusing log lines", "logEntry", 1, 0}}) {
        SCOPED_TRACE(example.label);
        test::TemporaryFolder folder;
        const auto path = folder / "history.sqlite";
        // HistoryStore creates the file and its tables. A second connection then adds a trigger
        // that aborts every insert into one of them.
        HistoryStore history(path);
        {
            // The extra connection closes at the end of its block, before anything is recorded.
            SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
            database.exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + example.trigger +
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        }
        const auto report = succeeded();
        // Must return normally; the write to the other table still lands, once.
        recordBackupRun(history, report, destinationName);
        EXPECT_EQ(history.totalRunCount(), example.runs);
        EXPECT_EQ(history.logEntries(std::nullopt, LogLevel::debug, 10).size(), example.lines);
    }
}

} // namespace
} // namespace stowlark
