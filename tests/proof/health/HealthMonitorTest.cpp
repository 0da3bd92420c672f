/*
 * Exercises HealthMonitor::assess, which turns HealthInputs into a state, a sorted list of
 * findings and a headline, along with the helpers damageFoundSince and savedPasswordRefused.
 * Inputs start from healthyInputs and each case changes a few fields. The monitor reads ages only
 * from a shared TestClock fixed at now, so every time is written as an offset from it. The rule
 * table expects exact findings in order, with the first finding's severity as the state and its
 * message as the headline. Further tests cover sort order, healthy headlines, the times an
 * assessment carries, destinations kept only for restoring, and a clock that moves.
 */
#include "proof/health/HealthMonitor.hpp"

#include "core/model/StowlarkError.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "tests/support/HistoryBuilder.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;
using Kind = HealthFinding::Kind;

constexpr auto day = 24h;
// 2024-03-15T12:00:00Z
const Date now = dateFromUnixSeconds(1'710'504'000);
// Shared by every record the helpers build, so all runs belong to one repository.
const RepositoryID repository = RepositoryID::random();

// Builds a check of the given kind ending at finishedAt. brokenPacks is a comma-separated list of
// pack ids: in the cases, two ids count as two damaged files, while a lone comma names none and
// gives the generic message.
VerificationRecord check(RunKind kind, Date finishedAt, bool passed = true,
                         std::string brokenPacks = {}) {
    auto record = HistoryBuilder::check(repository, kind, finishedAt, passed);
    record.brokenPacks = std::move(brokenPacks);
    return record;
}

// Builds a drill with its file counts set explicitly. detail is the sentence a failed or stopped
// test recorded, and damaged marks a drill that met damaged repository data.
DrillRecord drill(Date finishedAt, bool passed, std::int64_t tested, std::int64_t matched,
                  std::int64_t mismatched, std::optional<std::string> detail = std::nullopt,
                  bool damaged = false) {
    auto record = HistoryBuilder::drill(repository, finishedAt, passed);
    record.filesTested = tested;
    record.filesMatched = matched;
    record.filesMismatched = mismatched;
    record.failureDetail = std::move(detail);
    record.repositoryDamaged = damaged;
    return record;
}

// restore is a restore run that ended with the outcome and, when it failed on an error of
// Stowlark's, that error's code and sentence.
RunRecord restore(Date finishedAt, RunOutcome outcome,
                  std::optional<std::string> code = std::nullopt,
                  std::optional<std::string> detail = std::nullopt) {
    auto record =
        HistoryBuilder::run(repository, RunKind::restore, outcome, finishedAt - 1min, finishedAt);
    record.errorCode = std::move(code);
    record.errorDetail = std::move(detail);
    return record;
}

// fullRead is a data check that read all of the stored data back.
VerificationRecord fullRead(Date finishedAt, bool passed, std::string brokenPacks = {}) {
    auto record = check(RunKind::dataCheck, finishedAt, passed, std::move(brokenPacks));
    // A data check is treated as a read of all the data only with this subset. The cases treat a
    // check built by check() alone as a sample.
    record.dataSubset = std::string(fullDataSubset);
    return record;
}

// failedRun is a backup, or a check that could not run, that failed with the error's code
// and its sentence as recorded, the structural description in brackets after it.
RunRecord failedRun(RunKind kind, Date finishedAt, const StowlarkError& error) {
    auto record =
        HistoryBuilder::run(repository, kind, RunOutcome::failed, finishedAt - 1min, finishedAt);
    record.errorCode = std::string(error.code());
    // The detail is the error's sentence followed by its code in brackets. The expected findings
    // quote only the sentence, so the bracketed part must be left out of them.
    record.errorDetail = error.plainEnglishMessage() + " [" + std::string(error.code()) + "()]";
    return record;
}

const StowlarkError wrongPassword = StowlarkError::wrongPassword("/backups");
const StowlarkError noRepository = StowlarkError::repositoryNotFound("/backups");
// Lock whose holder's name appears in the busy message; the other fields are unknown.
const StowlarkError busy = StowlarkError::repositoryLocked(
    LockInfo{"/backups", "studio", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
// Lock that the cases call dated ahead of this computer's clock; it gets a fix of its own, unlike
// the busy lock.
const StowlarkError ahead = StowlarkError::repositoryLocked(
    LockInfo{"/backups", "shell-box", 4242, "ann", -7200, std::nullopt});

// Sentence recorded by damaged restores and drills; findings quote it after a colon.
const std::string damageSentence = "Some of the stored data files are damaged. Files in this "
                                   "backup may not restore correctly.";

// noBackupYet makes the inputs those of a destination added at the moment that has not
// completed a backup, so has had nothing checked or tested.
void noBackupYet(HealthInputs& inputs, Date addedAt) {
    inputs.lastSuccessfulBackup.reset();
    inputs.destinationAddedAt = addedAt;
    inputs.lastStructureCheck.reset();
    inputs.lastDataCheck.reset();
    inputs.lastDrill.reset();
}

// healthyInputs describe a destination with nothing to report: a recent backup from a
// snapshot, recent passed checks and a passed drill, room to spare.
HealthInputs healthyInputs() {
    HealthInputs inputs;
    inputs.repositoryName = "Studio Disk";
    inputs.lastSuccessfulBackup = now - 30min;
    inputs.lastBackupFileCount = 1200;
    inputs.lastBackupUsedSnapshot = true;
    inputs.lastStructureCheck = check(RunKind::structureCheck, now - day);
    inputs.lastDataCheck = check(RunKind::dataCheck, now - 3 * day);
    inputs.lastDrill = drill(now - 2h, true, 12, 12, 0);
    // Free space is 250 times the 2 GB estimate, far above the 1.2 ratio below which space counts
    // as low.
    inputs.freeBytesAtDestination = 500'000'000'000;
    inputs.estimatedBackupSize = 2'000'000'000;
    inputs.structureCheckIntervalDays = 7;
    inputs.dataCheckIntervalDays = 30;
    inputs.drillIntervalDays = 30;
    return inputs;
}

// Fixture whose monitor reads the shared TestClock, so a test can set or advance the clock to age
// every input without rebuilding it.
class HealthMonitorTest : public ::testing::Test {
protected:
    HealthAssessment assess(const HealthInputs& inputs) const { return monitor.assess(inputs); }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(now);
    HealthMonitor monitor{clock};
};

// Shared suggestions. Those on damage differ by which steps are still advised: both deep check and
// restore test, the deep check only, the restore test only, or nothing beyond backing up
// elsewhere.
const std::string neverSuggestion = "Run a backup now to make sure the destination works.";
const std::string staleFailedSuggestion =
    "Open Stowlark and run a backup, or check the destination is reachable.";
const std::string staleAtRiskSuggestion = "Anything changed since then is not protected yet.";
const std::string omittedSuggestion =
    "This is usually file permissions. Check that your user can read the folders under What "
    "to back up.";
const std::string stalledSuggestion =
    "Check that the destination and the folders being backed up answer: the disks and network "
    "shares they lie on connected, their servers running. Stop ends the backup, and the schedule "
    "tries again later.";
const std::string damagedSuggestion =
    "Back up to a second destination now, then use Deep check and Test a restore in the Proof "
    "section to see what is affected.";
const std::string deepCheckSuggestion = "Back up to a second destination now, then use Deep "
                                        "check in the Proof section to see what is affected.";
const std::string drillSuggestion = "Back up to a second destination now, then use Test a "
                                    "restore in the Proof section to see what is affected.";
const std::string nothingMoreToLearn = "Back up to a second destination now.";
const std::string inconclusiveElsewhere =
    "The last restore test of “Studio Disk” could not compare anything — none of the files it "
    "chose still exist on this computer.";

// A label, the change applied to healthyInputs, and the findings expected exactly and in order; an
// empty list means healthy.
struct RuleCase {
    const char* label;
    std::function<void(HealthInputs&)> change;
    std::vector<HealthFinding> findings;
};

// Each rule from the healthy inputs: what one change produces, sorted as the assessment
// answers it.
const std::vector<RuleCase> ruleCases = {
    {"healthy inputs", [](HealthInputs&) {}, {}},
    {"never backed up hides failures, omissions and missing checks and drills",
     [](HealthInputs& in) {
         // Never having backed up outranks the streak, the omissions and the missing checks and
         // drill, so exactly one finding comes back.
         in.lastSuccessfulBackup.reset();
         in.consecutiveBackupFailures = 5;
         in.lastBackupOmittedCount = 3;
         in.lastStructureCheck.reset();
         in.lastDataCheck.reset();
         in.lastDrill.reset();
     },
     {{Kind::neverBackedUp, HealthState::failed, "“Studio Disk” has never completed a backup.",
       neverSuggestion}}},
    // A destination that never completed a backup tells why its last one failed.
    {"never backed up, the last backup refused by an unknown host key",
     [](HealthInputs& in) {
         // Added only ten minutes ago, but with two failures, the destination is failed rather
         // than waiting. The error's sentence is appended to the never-backed-up message and its
         // own fix is the suggestion.
         noBackupYet(in, now - 10min);
         in.consecutiveBackupFailures = 2;
         in.lastBackupFailure =
             failedRun(RunKind::backup, now - 5min,
                       StowlarkError::hostKeyUnverified("sftp:nas:/srv", false, ""));
     },
     {{Kind::neverBackedUp, HealthState::failed,
       "“Studio Disk” has never completed a backup. This computer does not know the SFTP "
       "server's host key yet, so Stowlark did not connect to it.",
       StowlarkError::hostKeyUnverified("", false, "").suggestedFix()}}},
    // Just created or connected, with no backup tried yet: it waits, it has not failed, but
    // nothing of this computer is kept there yet.
    {"added 15 seconds ago, no backup yet",
     [](HealthInputs& in) { noBackupYet(in, now - 15s); },
     {{Kind::neverBackedUp, HealthState::attention,
       "Waiting for this computer's first backup to “Studio Disk”.", neverSuggestion}}},
    {"added 26 hours ago, no backup yet",
     [](HealthInputs& in) { noBackupYet(in, now - 26h); },
     {{Kind::neverBackedUp, HealthState::failed, "“Studio Disk” has never completed a backup.",
       neverSuggestion}}},
    {"a backup 1 s short of 26 hours old",
     [](HealthInputs& in) { in.lastSuccessfulBackup = now - 93599s; },
     {}},
    {"a backup 26 hours old",
     [](HealthInputs& in) { in.lastSuccessfulBackup = now - 93600s; },
     {{Kind::staleBackup, HealthState::atRisk,
       "The last successful backup of “Studio Disk” was 1 day ago.", staleAtRiskSuggestion}}},
    {"a backup 72 hours old",
     [](HealthInputs& in) { in.lastSuccessfulBackup = now - 259200s; },
     {{Kind::staleBackup, HealthState::failed,
       "“Studio Disk” has not backed up successfully for 3 days.", staleFailedSuggestion}}},
    {"a backup 60 s in the future",
     [](HealthInputs& in) { in.lastSuccessfulBackup = now + 60s; },
     {}},
    {"a backup 61 s in the future",
     [](HealthInputs& in) { in.lastSuccessfulBackup = now + 61s; },
     {{Kind::staleBackup, HealthState::attention,
       "The last backup of “Studio Disk” is dated in the future.",
       "Check this computer's date and time."}}},
    {"one failure",
     [](HealthInputs& in) { in.consecutiveBackupFailures = 1; },
     {{Kind::backupFailing, HealthState::attention, "The last backup to “Studio Disk” failed.",
       "Stowlark will try again on schedule."}}},
    {"two failures",
     [](HealthInputs& in) { in.consecutiveBackupFailures = 2; },
     {{Kind::backupFailing, HealthState::attention, "The last backup to “Studio Disk” failed.",
       "Stowlark will try again on schedule."}}},
    {"three failures",
     [](HealthInputs& in) { in.consecutiveBackupFailures = 3; },
     {{Kind::backupFailing, HealthState::failed, "The last 3 backups to “Studio Disk” failed.",
       "Open the Log section to see why."}}},
    {"a negative failure count", [](HealthInputs& in) { in.consecutiveBackupFailures = -1; }, {}},
    {"one omitted item",
     [](HealthInputs& in) { in.lastBackupOmittedCount = 1; },
     {{Kind::backupOmittedFiles, HealthState::atRisk,
       "1 file could not be read during the last backup to “Studio Disk” and is not in it.",
       omittedSuggestion}}},
    {"two omitted items",
     [](HealthInputs& in) { in.lastBackupOmittedCount = 2; },
     {{Kind::backupOmittedFiles, HealthState::atRisk,
       "2 files could not be read during the last backup to “Studio Disk” and are not in it.",
       omittedSuggestion}}},
    // What the last successful backup held is told of that backup, not of the failed one after
    // it, which its own finding calls the last backup.
    {"a failed backup after an empty one from the live disk that skipped files",
     [](HealthInputs& in) {
         // One failure since the last success switches the omitted and empty findings to the
         // wording of the last successful backup. Their two at-risk findings sort ahead of the two
         // attention ones.
         in.consecutiveBackupFailures = 1;
         in.lastBackupOmittedCount = 2;
         in.lastBackupFileCount = 0;
         in.lastBackupUsedSnapshot = false;
     },
     {{Kind::backupOmittedFiles, HealthState::atRisk,
       "2 files could not be read during the last successful backup to “Studio Disk” and are "
       "not in it.",
       omittedSuggestion},
      {Kind::backupIsEmpty, HealthState::atRisk,
       "The last successful backup of “Studio Disk” contained no files.",
       "Check the folders under What to back up — backing up an empty folder succeeds and "
       "protects nothing."},
      {Kind::backupFailing, HealthState::attention, "The last backup to “Studio Disk” failed.",
       "Stowlark will try again on schedule."},
      {Kind::backupNotFromSnapshot, HealthState::attention,
       "The last successful backup of “Studio Disk” was taken from the live disk, not from a "
       "snapshot.",
       "Files being written during a backup can be captured mid-change. Stowlark could not take "
       "a local snapshot — the Log has the reason."}}},
    {"unreachable",
     [](HealthInputs& in) { in.destinationReachable = false; },
     {{Kind::destinationUnreachable, HealthState::atRisk,
       "“Studio Disk” cannot be reached right now.",
       "Connect the disk, or check your network. Stowlark will resume on its own."}}},
    {"a folder that does not answer",
     [](HealthInputs& in) { in.destinationAnswers = false; },
     {{Kind::destinationUnreachable, HealthState::atRisk,
       "The folder of “Studio Disk” does not answer.",
       "Check that the disk or network share it lies on is still connected and that its server "
       "is running. Stowlark goes on there once the folder answers."}}},
    {"unreachable, and so its folder does not answer",
     [](HealthInputs& in) {
         // Reachability is judged first: when the destination cannot be reached, its silent folder
         // is not told separately.
         in.destinationReachable = false;
         in.destinationAnswers = false;
     },
     {{Kind::destinationUnreachable, HealthState::atRisk,
       "“Studio Disk” cannot be reached right now.",
       "Connect the disk, or check your network. Stowlark will resume on its own."}}},
    {"a backup quiet for just under the bound",
     [](HealthInputs& in) {
         // One second below the stall bound stays healthy. At the bound the finding appears, with
         // the bound phrased as 30 minutes.
         in.secondsWithoutProgress = HealthMonitor::stalledBackupThreshold - 1;
     },
     {}},
    {"a backup quiet for the bound",
     [](HealthInputs& in) { in.secondsWithoutProgress = HealthMonitor::stalledBackupThreshold; },
     {{Kind::backupStalled, HealthState::atRisk,
       "The backup to “Studio Disk” has made no progress for 30 minutes.", stalledSuggestion}}},
    {"a backup quiet for hours, to a folder that does not answer",
     [](HealthInputs& in) {
         // 4 × 3600 = 14400 s is phrased as 4 hours. A silent folder does not hide the stall, and
         // both at-risk findings come out in group order.
         in.destinationAnswers = false;
         in.secondsWithoutProgress = 4 * 3600;
     },
     {{Kind::destinationUnreachable, HealthState::atRisk,
       "The folder of “Studio Disk” does not answer.",
       "Check that the disk or network share it lies on is still connected and that its server "
       "is running. Stowlark goes on there once the folder answers."},
      {Kind::backupStalled, HealthState::atRisk,
       "The backup to “Studio Disk” has made no progress for 4 hours.", stalledSuggestion}}},
    {"in a synced folder",
     [](HealthInputs& in) { in.destinationSyncService = CloudStorageDetector::Service::dropbox; },
     {{Kind::destinationSynced, HealthState::atRisk,
       "“Studio Disk” is kept in a folder managed by Dropbox.",
       "Dropbox can evict the backup's contents to save space and can duplicate the files a "
       "repository depends on. Add a destination on a disk that is not synced, or cloud storage "
       "of its own, and let this one finish there."}}},
    {"an empty backup",
     [](HealthInputs& in) { in.lastBackupFileCount = 0; },
     {{Kind::backupIsEmpty, HealthState::atRisk,
       "The last backup of “Studio Disk” succeeded but contained no files.",
       "Check the folders under What to back up — backing up an empty folder succeeds and "
       "protects nothing."}}},
    {"an unknown file count", [](HealthInputs& in) { in.lastBackupFileCount.reset(); }, {}},
    {"a backup from the live disk",
     [](HealthInputs& in) { in.lastBackupUsedSnapshot = false; },
     {{Kind::backupNotFromSnapshot, HealthState::attention,
       "The last backup of “Studio Disk” was taken from the live disk, not from a snapshot.",
       "Files being written during a backup can be captured mid-change. Stowlark could not take "
       "a local snapshot — the Log has the reason."}}},
    {"snapshot use unknown", [](HealthInputs& in) { in.lastBackupUsedSnapshot.reset(); }, {}},
    {"no free space",
     [](HealthInputs& in) { in.freeBytesAtDestination = 0; },
     {{Kind::destinationFull, HealthState::failed, "“Studio Disk” is full.",
       "Free up space or use a larger disk. Stowlark never deletes old snapshots on its own — "
       "review them in the Restore section."}}},
    {"negative free space",
     [](HealthInputs& in) { in.freeBytesAtDestination = -5; },
     {{Kind::destinationFull, HealthState::failed, "“Studio Disk” is full.",
       "Free up space or use a larger disk. Stowlark never deletes old snapshots on its own — "
       "review them in the Restore section."}}},
    {"free space exactly 1.2 times the estimate",
     [](HealthInputs& in) {
         // Exactly 1.2 × 1000 = 1200 free bytes is still enough.
         in.estimatedBackupSize = 1000;
         in.freeBytesAtDestination = 1200;
     },
     {}},
    {"free space just under 1.2 times the estimate",
     [](HealthInputs& in) {
         // One byte short of the 1200 is low, phrased as 1 KB.
         in.estimatedBackupSize = 1000;
         in.freeBytesAtDestination = 1199;
     },
     {{Kind::destinationLow, HealthState::atRisk,
       "“Studio Disk” has 1 KB left, which may not be enough for the next backup.",
       "Free up space, or review old snapshots in the Restore section."}}},
    // The byte count reads as it does under the progress bars.
    {"low space in megabytes",
     [](HealthInputs& in) {
         // 12,345,678 is under 1.2 × 12,000,000 = 14,400,000, so space is low; it reads as 12.3
         // MB.
         in.estimatedBackupSize = 12'000'000;
         in.freeBytesAtDestination = 12'345'678;
     },
     {{Kind::destinationLow, HealthState::atRisk,
       "“Studio Disk” has 12.3 MB left, which may not be enough for the next backup.",
       "Free up space, or review old snapshots in the Restore section."}}},
    {"low space in gigabytes",
     [](HealthInputs& in) {
         // 2,345,678,901 is under 1.2 × 2,000,000,000 = 2,400,000,000, so space is low; it reads
         // as 2.35 GB.
         in.estimatedBackupSize = 2'000'000'000;
         in.freeBytesAtDestination = 2'345'678'901;
     },
     {{Kind::destinationLow, HealthState::atRisk,
       "“Studio Disk” has 2.35 GB left, which may not be enough for the next backup.",
       "Free up space, or review old snapshots in the Restore section."}}},
    {"no estimate",
     [](HealthInputs& in) {
         // Without an estimate no low-space finding can arise, and one free byte is above zero, so
         // the destination is not full either.
         in.estimatedBackupSize.reset();
         in.freeBytesAtDestination = 1;
     },
     {}},
    // Each step that can tell more is advised until it has run since the damage was found.
    {"both checks failed after the last drill",
     [](HealthInputs& in) {
         // Both checks fail an hour ago, after the drill of two hours ago, so the deep check and
         // the restore test are both still advised. The two findings keep the structure check
         // first.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 1h, false, "aa11,bb22");
         in.lastDataCheck = check(RunKind::dataCheck, now - 1h, false, ",");
     },
     {{Kind::verificationFailed, HealthState::failed,
       "2 stored data files in “Studio Disk” are damaged. Some files may not restore.",
       damagedSuggestion},
      {Kind::verificationFailed, HealthState::failed, "Verification of “Studio Disk” did not pass.",
       damagedSuggestion}}},
    {"one damaged pack, and a failed check is never overdue",
     [](HealthInputs& in) {
         // 90 days is far past 7 days plus grace, yet the only finding is the failure. The data
         // check and drill 91 days back stay within their 100-day intervals, so nothing else
         // fires.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 90 * day, false, "aa11");
         in.lastDataCheck = check(RunKind::dataCheck, now - 91 * day);
         in.lastDrill = drill(now - 91 * day, true, 12, 12, 0);
         in.drillIntervalDays = 100;
         in.dataCheckIntervalDays = 100;
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       damagedSuggestion}}},
    // The full read after a failed check finds the same fault: it is told once, and the deep
    // check is not advised again.
    {"a failed full read after a failed check, word for word the same",
     [](HealthInputs& in) {
         // The full read repeats the check's generic message and is told once. Having read
         // everything, it leaves only a restore test to advise, since the drill three hours ago
         // predates the damage found an hour ago.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 1h, false);
         in.lastDataCheck = fullRead(now - 30min, false);
         in.lastDrill = drill(now - 3h, true, 12, 12, 0);
     },
     {{Kind::verificationFailed, HealthState::failed, "Verification of “Studio Disk” did not pass.",
       drillSuggestion}}},
    // A sample that failed read only part of the data: the deep check, which now reads all of
    // it, can tell more.
    {"a failed sampled deep check after a failed check",
     [](HealthInputs& in) {
         // The data check here is a sample, so the deep check that reads all the data is advised
         // again, along with a restore test.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 1h, false);
         in.lastDataCheck = check(RunKind::dataCheck, now - 30min, false);
         in.lastDrill = drill(now - 3h, true, 12, 12, 0);
     },
     {{Kind::verificationFailed, HealthState::failed, "Verification of “Studio Disk” did not pass.",
       damagedSuggestion}}},
    {"a drill that a passed check preceded and a damaged tree stopped",
     [](HealthInputs& in) {
         // The drill ten minutes ago follows the passed checks, so its damage is told in the
         // recorded sentence, and only the deep check, last run three days ago, is advised.
         in.lastDrill = drill(now - 10min, false, 0, 0, 0, damageSentence, true);
     },
     {{Kind::drillFailed, HealthState::failed,
       "The last restore test of “Studio Disk” failed: " + damageSentence, deepCheckSuggestion}}},
    {"then a failed check and a failed full read: nothing more to learn",
     [](HealthInputs& in) {
         // The damaged drill comes after both the failed check and the failed full read, so every
         // step has run since the damage was first found. Both findings advise only backing up
         // elsewhere.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 1h, false);
         in.lastDataCheck = fullRead(now - 30min, false);
         in.lastDrill = drill(now - 10min, false, 0, 0, 0, damageSentence, true);
     },
     {{Kind::verificationFailed, HealthState::failed, "Verification of “Studio Disk” did not pass.",
       nothingMoreToLearn},
      {Kind::drillFailed, HealthState::failed,
       "The last restore test of “Studio Disk” failed: " + damageSentence, nothingMoreToLearn}}},
    {"a drill whose restore lost one file of fifty to damage",
     [](HealthInputs& in) {
         // With one of fifty mismatched, the message is built from the counts rather than the
         // recorded sentence.
         in.lastDrill =
             drill(now - 10min, false, 50, 49, 1,
                   "1 of 50 test files did not come back correctly. " + damageSentence, true);
     },
     {{Kind::drillFailed, HealthState::failed,
       "1 of 50 test files did not restore correctly from “Studio Disk”.", deepCheckSuggestion}}},
    {"a drill that met damage while every file came back",
     [](HealthInputs& in) {
         // No file mismatched, so the recorded damage sentence is quoted instead of a count.
         in.lastDrill = drill(now - 10min, false, 5, 5, 0, damageSentence, true);
     },
     {{Kind::drillFailed, HealthState::failed,
       "The last restore test of “Studio Disk” failed: " + damageSentence, deepCheckSuggestion}}},
    // A read of all the data that passed since ends the damage a drill met; the drill has not
    // passed for all that.
    {"a drill that met damage, then a full read that passed",
     [](HealthInputs& in) {
         // A full read that passed after the damaged drill leaves only an at-risk inconclusive
         // finding, which advises a new restore test.
         in.lastDrill = drill(now - 2h, false, 0, 0, 0, damageSentence, true);
         in.lastDataCheck = fullRead(now - 30min, true);
     },
     {{Kind::drillInconclusive, HealthState::atRisk,
       "The last restore test of “Studio Disk” found a problem, but a read of all the stored "
       "data has passed since.",
       "Press Test a restore in the Proof section to see that files come back correctly."}}},
    // A failure stays told until a drill passes; one that compared nothing since is told
    // beside it, and the failure as earlier.
    {"a drill that met damage, then one that compared nothing",
     [](HealthInputs& in) {
         // lastFailedDrill holds the failure, while the newer lastDrill compared nothing and so
         // does not count as a test run since. Both steps are still advised, and the failure,
         // worded as an earlier test, sorts ahead.
         in.lastFailedDrill = drill(now - 2h, false, 0, 0, 0, damageSentence, true);
         in.lastDrill = drill(now - 10min, false, 4, 0, 0);
     },
     {{Kind::drillFailed, HealthState::failed,
       "An earlier restore test of “Studio Disk” failed: " + damageSentence, damagedSuggestion},
      {Kind::drillInconclusive, HealthState::atRisk, inconclusiveElsewhere,
       "Run another test, or restore a file yourself to check."}}},
    {"then a full read that passed",
     [](HealthInputs& in) {
         // The passed full read turns the earlier failure into an inconclusive finding too, so
         // both drill findings are at risk.
         in.lastFailedDrill = drill(now - 2h, false, 0, 0, 0, damageSentence, true);
         in.lastDataCheck = fullRead(now - 30min, true);
         in.lastDrill = drill(now - 10min, false, 4, 0, 0);
     },
     {{Kind::drillInconclusive, HealthState::atRisk,
       "An earlier restore test of “Studio Disk” found a problem, but a read of all the stored "
       "data has passed since.",
       "Press Test a restore in the Proof section to see that files come back correctly."},
      {Kind::drillInconclusive, HealthState::atRisk, inconclusiveElsewhere,
       "Run another test, or restore a file yourself to check."}}},
    // A restore that met damaged data fails the destination as a failed deep check does, until
    // a check that reads the data back runs after it.
    {"a restore that met damage after the last deep check",
     [](HealthInputs& in) {
         // The restore ends after both the drill two hours ago and the sampled data check three
         // days ago, so both steps are advised. Its age of ten minutes is phrased from the clock.
         in.lastDamagedRestore =
             restore(now - 10min, RunOutcome::failed, "corrupted_pack", damageSentence);
     },
     {{Kind::verificationFailed, HealthState::failed,
       "A restore from “Studio Disk” 10 minutes ago failed: " + damageSentence,
       damagedSuggestion}}},
    {"a restore that met damage, no deep check yet, and no sentence on record",
     [](HealthInputs& in) {
         // With no sentence on record a fixed phrase ends the message. The drill two hours ago
         // follows the restore of three days ago, so only the deep check is advised.
         in.lastDataCheck.reset();
         in.lastDamagedRestore = restore(now - 3 * day, RunOutcome::failed, "corrupted_pack");
     },
     {{Kind::verificationFailed, HealthState::failed,
       "A restore from “Studio Disk” 3 days ago failed: the stored data is damaged.",
       deepCheckSuggestion}}},
    // A sample that passed may not have read the damaged part: only a full read clears it.
    {"a restore that met damage before the last deep check, a sample that passed",
     [](HealthInputs& in) {
         // The restore ends one second before the sampled data check of three days ago, and a
         // sample does not clear it.
         in.lastDamagedRestore =
             restore(now - 3 * day - 1s, RunOutcome::failed, "corrupted_pack", damageSentence);
     },
     {{Kind::verificationFailed, HealthState::failed,
       "A restore from “Studio Disk” 3 days ago failed: " + damageSentence, deepCheckSuggestion}}},
    {"a restore that met damage before a full read that passed",
     [](HealthInputs& in) {
         // A full read that passed one second after the restore clears it, even though
         // lastDataCheck is still the sample.
         in.lastDamagedRestore =
             restore(now - 3 * day - 1s, RunOutcome::failed, "corrupted_pack", damageSentence);
         in.lastFullDataCheck = fullRead(now - 3 * day, true);
     },
     {}},
    {"a full read that passed as the restore that met damage finished",
     [](HealthInputs& in) {
         // The full read ends at the very instant the restore does, and equal times count as
         // after.
         in.lastDamagedRestore =
             restore(now - 3 * day, RunOutcome::failed, "corrupted_pack", damageSentence);
         in.lastDataCheck = fullRead(now - 3 * day, true);
     },
     {}},
    // A structure check reads no data back, and a drill only a sample: neither clears it.
    {"a passed check and a passed drill after a restore that met damage",
     [](HealthInputs& in) {
         // Neither the structure check an hour after the restore nor the drill two hours ago reads
         // all the data. The restore still fails the destination, and only the deep check is
         // advised.
         in.lastDamagedRestore =
             restore(now - 5h, RunOutcome::failed, "corrupted_pack", damageSentence);
         in.lastStructureCheck = check(RunKind::structureCheck, now - 4h);
     },
     {{Kind::verificationFailed, HealthState::failed,
       "A restore from “Studio Disk” 5 hours ago failed: " + damageSentence, deepCheckSuggestion}}},
    // The deep check that found the damage again tells it; the restore is not told twice.
    {"a failed deep check after a restore that met damage",
     [](HealthInputs& in) {
         // The failed data check after the restore tells the damage in its own words, and the
         // restore adds no second finding. The drill two hours ago predates that check, so both
         // steps are advised.
         in.lastDamagedRestore =
             restore(now - 4h, RunOutcome::failed, "corrupted_pack", damageSentence);
         in.lastDataCheck = check(RunKind::dataCheck, now - 1h, false, "aa11");
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       damagedSuggestion}}},
    // Damage a deep check found stands while samples that pass miss it, until a full read of
    // the data passes after it.
    {"damage found, then a sample that passed",
     [](HealthInputs& in) {
         // lastDamageFound keeps the damage while the newer sample that passed is lastDataCheck.
         // The drill two hours ago follows the damage, so only the deep check is advised.
         in.lastDamageFound = check(RunKind::dataCheck, now - 5h, false, "aa11");
         in.lastDataCheck = check(RunKind::dataCheck, now - 1h, true);
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       deepCheckSuggestion}}},
    {"damage found, then a full read that passed",
     [](HealthInputs& in) {
         // The full read an hour ago is both the last full read and the last data check; coming
         // after the damage, it clears it.
         in.lastDamageFound = check(RunKind::dataCheck, now - 5h, false, "aa11");
         in.lastFullDataCheck = fullRead(now - 1h, true);
         in.lastDataCheck = in.lastFullDataCheck;
     },
     {}},
    {"damage found, a full read that passed before it, then a sample that passed",
     [](HealthInputs& in) {
         // A full read that passed an hour before the damage does not clear it.
         in.lastFullDataCheck = fullRead(now - 6h, true);
         in.lastDamageFound = check(RunKind::dataCheck, now - 5h, false, "aa11");
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       deepCheckSuggestion}}},
    {"a full read that found damage, then a sample that passed",
     [](HealthInputs& in) {
         // The damage was found by a full read, so a deep check has nothing more to tell, and the
         // drill two hours ago came after it.
         in.lastDamageFound = fullRead(now - 5h, false, "aa11,bb22");
         in.lastFullDataCheck = in.lastDamageFound;
         in.lastDataCheck = check(RunKind::dataCheck, now - 1h, true);
     },
     {{Kind::verificationFailed, HealthState::failed,
       "2 stored data files in “Studio Disk” are damaged. Some files may not restore.",
       nothingMoreToLearn}}},
    // A healthy destination with a backup made since the damage was found is named, not asked
    // for; one whose last backup is older is not.
    {"damage found, and another destination backed up since",
     [](HealthInputs& in) {
         // Only the copy backed up after the damage of five hours ago is named, with its age; the
         // older one is passed over, and the advice narrows to the deep check.
         in.lastDamageFound = check(RunKind::dataCheck, now - 5h, false, "aa11");
         in.healthyCopiesElsewhere = {{"Old disk", now - 6h}, {"Local copy", now - 1h}};
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       "“Local copy” holds a good backup from 1 hour ago. Use Deep check in the Proof section "
       "to see what is affected here."}}},
    {"damage found, and another destination last backed up before it",
     [](HealthInputs& in) {
         // The only other copy is older than the damage, so no copy is named.
         in.lastDamageFound = fullRead(now - 5h, false, "aa11");
         in.lastFullDataCheck = in.lastDamageFound;
         in.healthyCopiesElsewhere = {{"Old disk", now - 6h}};
     },
     {{Kind::verificationFailed, HealthState::failed,
       "1 stored data file in “Studio Disk” is damaged. Some files may not restore.",
       nothingMoreToLearn}}},
    // A failed backup says why in the error's words; one that trying again cannot mend says
    // what to do instead of promising another try.
    {"one failure that retrying can mend",
     [](HealthInputs& in) {
         // A network error keeps the promise of another try on schedule.
         in.consecutiveBackupFailures = 1;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min,
                                          StowlarkError::networkUnreachable("/backups", "down"));
     },
     {{Kind::backupFailing, HealthState::attention,
       "The last backup to “Studio Disk” failed. Stowlark could not reach this backup "
       "destination.",
       "Stowlark will try again on schedule."}}},
    {"one failure on a lock that outlasted the retries",
     [](HealthInputs& in) {
         in.consecutiveBackupFailures = 1;
         // A busy lock also keeps that promise, and the message names the lock's holder.
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min, busy);
     },
     {{Kind::backupFailing, HealthState::attention,
       "The last backup to “Studio Disk” failed. This backup destination is busy — “studio” "
       "is using it right now.",
       "Stowlark will try again on schedule."}}},
    // A lock dated ahead stays until a clock is put right: its fix says so, however many
    // tries there were.
    {"one failure on a lock dated ahead of this computer's clock",
     [](HealthInputs& in) {
         // A lock dated ahead gets its own fix whether one backup failed or three; three failures
         // only raise the state to failed.
         in.consecutiveBackupFailures = 1;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min, ahead);
     },
     {{Kind::backupFailing, HealthState::attention,
       "The last backup to “Studio Disk” failed. " + ahead.plainEnglishMessage(),
       "Wait for the other run to finish, and check the date and time on both computers."}}},
    {"three failures on a lock dated ahead of this computer's clock",
     [](HealthInputs& in) {
         in.consecutiveBackupFailures = 3;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min, ahead);
     },
     {{Kind::backupFailing, HealthState::failed,
       "The last 3 backups to “Studio Disk” failed. " + ahead.plainEnglishMessage(),
       "Wait for the other run to finish, and check the date and time on both computers."}}},
    {"one failure on a wrong password",
     [](HealthInputs& in) {
         // A wrong password does not keep the promise: the error's suggested fix replaces it.
         in.consecutiveBackupFailures = 1;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min, wrongPassword);
     },
     {{Kind::backupFailing, HealthState::attention,
       "The last backup to “Studio Disk” failed. The saved password does not open this backup "
       "destination.",
       wrongPassword.suggestedFix()}}},
    {"three failures with no backup at the location",
     [](HealthInputs& in) {
         // Three failures make the state failed, and the missing repository's own fix is the
         // suggestion.
         in.consecutiveBackupFailures = 3;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 10min, noRepository);
     },
     {{Kind::backupFailing, HealthState::failed,
       "The last 3 backups to “Studio Disk” failed. There is no backup at this location.",
       noRepository.suggestedFix()}}},
    // A check that could not read the repository is no damage: its own error, no advice to
    // back up elsewhere.
    {"an integrity check that could not run on a wrong password",
     [](HealthInputs& in) {
         // A check that could not run on a wrong password is at risk, not failed, with the error's
         // fix.
         in.lastCheckNotRun = failedRun(RunKind::structureCheck, now - 10min, wrongPassword);
     },
     {{Kind::checkCouldNotRun, HealthState::atRisk,
       "The last integrity check of “Studio Disk” could not run. The saved password does not "
       "open this backup destination.",
       wrongPassword.suggestedFix()}}},
    {"a deep check that could not run on a lock",
     [](HealthInputs& in) {
         // The same finding on a busy lock is only attention.
         in.lastCheckNotRun = failedRun(RunKind::dataCheck, now - 10min, busy);
     },
     {{Kind::checkCouldNotRun, HealthState::attention,
       "The last deep check of “Studio Disk” could not run. " + busy.plainEnglishMessage(),
       busy.suggestedFix()}}},
    {"a deep check whose engine was ended while it ran",
     [](HealthInputs& in) {
         // An engine that was ended is worded as a check that was stopped, not one that could not
         // run.
         in.lastCheckNotRun =
             failedRun(RunKind::dataCheck, now - 10min, StowlarkError::resticTerminated(9));
     },
     {{Kind::checkCouldNotRun, HealthState::attention,
       "The last deep check of “Studio Disk” was stopped. The backup engine was ended before it "
       "finished.",
       StowlarkError::resticTerminated(9).suggestedFix()}}},
    {"a restore test that could not run with no repository at the location",
     [](HealthInputs& in) {
         // A restore drill that could not run is told as a restore test.
         in.lastCheckNotRun = failedRun(RunKind::restoreDrill, now - 10min, noRepository);
     },
     {{Kind::checkCouldNotRun, HealthState::atRisk,
       "The last restore test of “Studio Disk” could not run. There is no backup at this "
       "location.",
       noRepository.suggestedFix()}}},
    {"a check and a backup that could not run on the same wrong password: told once",
     [](HealthInputs& in) {
         // The check that could not run fails on the same error as the backup, so only the backup
         // finding is kept.
         in.consecutiveBackupFailures = 1;
         in.lastBackupFailure = failedRun(RunKind::backup, now - 20min, wrongPassword);
         in.lastCheckNotRun = failedRun(RunKind::structureCheck, now - 10min, wrongPassword);
     },
     {{Kind::backupFailing, HealthState::attention,
       "The last backup to “Studio Disk” failed. The saved password does not open this backup "
       "destination.",
       wrongPassword.suggestedFix()}}},
    {"a restore that failed to reach the destination",
     [](HealthInputs& in) {
         // A restore failed for a reason other than damage, one stopped, one with no code, and one
         // with the damage code that was canceled rather than failed each leave the destination
         // healthy.
         in.lastDamagedRestore = restore(now - 10min, RunOutcome::failed, "network_unreachable",
                                         "“Studio Disk” cannot be reached right now.");
     },
     {}},
    {"a restore that was stopped",
     [](HealthInputs& in) {
         in.lastDamagedRestore =
             restore(now - 10min, RunOutcome::failed, "canceled", "The operation was stopped.");
     },
     {}},
    {"a restore that failed without a code",
     [](HealthInputs& in) { in.lastDamagedRestore = restore(now - 10min, RunOutcome::failed); },
     {}},
    {"a restore with the damage code that did not fail",
     [](HealthInputs& in) {
         in.lastDamagedRestore = restore(now - 10min, RunOutcome::canceled, "corrupted_pack");
     },
     {}},
    {"no structure check yet",
     [](HealthInputs& in) { in.lastStructureCheck.reset(); },
     {{Kind::verificationOverdue, HealthState::attention,
       "“Studio Disk” has not been verified yet.",
       "Stowlark checks it automatically. You can also run one now."}}},
    {"a structure check exactly 7 + 2 days ago",
     [](HealthInputs& in) {
         // The 7-day interval gets 2 days of grace: exactly 9 days is still on time, and one more
         // second makes the check overdue and at risk.
         in.lastStructureCheck = check(RunKind::structureCheck, now - 9 * day);
     },
     {}},
    {"a structure check 7 + 2 days and a second ago",
     [](HealthInputs& in) {
         in.lastStructureCheck = check(RunKind::structureCheck, now - 9 * day - 1s);
     },
     {{Kind::verificationOverdue, HealthState::atRisk,
       "“Studio Disk” has not been verified since 9 days ago.",
       "Press Check the backup in the Proof section, or check the destination is reachable."}}},
    {"a structure check long ago with an interval of 0",
     [](HealthInputs& in) {
         // An interval of 0 still gets the 2 days of grace, so 2 days and one second is overdue.
         in.structureCheckIntervalDays = 0;
         in.lastStructureCheck = check(RunKind::structureCheck, now - 2 * day - 1s);
     },
     {{Kind::verificationOverdue, HealthState::atRisk,
       "“Studio Disk” has not been verified since 2 days ago.",
       "Press Check the backup in the Proof section, or check the destination is reachable."}}},
    {"a drill interval at the integer limit is never overdue",
     [](HealthInputs& in) {
         // The largest int64 interval must not overflow into a deadline in the past, so a drill
         // 3000 days old stays current.
         in.drillIntervalDays = std::numeric_limits<std::int64_t>::max();
         in.lastDrill = drill(now - 3000 * day, true, 12, 12, 0);
     },
     {}},
    {"a structure check dated in the future",
     [](HealthInputs& in) { in.lastStructureCheck = check(RunKind::structureCheck, now + day); },
     {}},
    {"a data check exactly 30 + 7 days ago",
     [](HealthInputs& in) { in.lastDataCheck = check(RunKind::dataCheck, now - 37 * day); },
     {}},
    {"a data check 30 + 7 days and a second ago",
     [](HealthInputs& in) { in.lastDataCheck = check(RunKind::dataCheck, now - 37 * day - 1s); },
     {{Kind::verificationOverdue, HealthState::attention,
       "The deep verification of “Studio Disk” is overdue.",
       "It runs automatically when the destination is reachable and you are not on a metered "
       "connection."}}},
    {"no data check yet", [](HealthInputs& in) { in.lastDataCheck.reset(); }, {}},
    {"no drill yet",
     [](HealthInputs& in) { in.lastDrill.reset(); },
     {{Kind::drillOverdue, HealthState::attention,
       "No restore test has been run for “Studio Disk” yet.",
       "Stowlark will run one automatically. You can also start one now."}}},
    {"a passed drill 30 + 7 days and a second ago",
     [](HealthInputs& in) { in.lastDrill = drill(now - 37 * day - 1s, true, 12, 12, 0); },
     {{Kind::drillOverdue, HealthState::atRisk,
       "“Studio Disk” has not had a restore test since 5 weeks ago.",
       "Press Test a restore in the Proof section."}}},
    {"a failed drill with files matched and none mismatched",
     [](HealthInputs& in) { in.lastDrill = drill(now - 2h, false, 5, 3, 0); },
     {{Kind::drillFailed, HealthState::failed,
       "0 of 5 test files did not restore correctly from “Studio Disk”.",
       "Back up to a second destination now, then use Deep check in the Proof section to see "
       "what is affected."}}},
    {"a drill with nothing to test in an empty backup",
     [](HealthInputs& in) {
         // A drill with nothing tested in an empty backup is inconclusive for that reason, beside
         // the empty-backup finding, both at risk.
         in.lastBackupFileCount = 0;
         in.lastDrill = drill(now - 2h, false, 0, 0, 0);
     },
     {{Kind::backupIsEmpty, HealthState::atRisk,
       "The last backup of “Studio Disk” succeeded but contained no files.",
       "Check the folders under What to back up — backing up an empty folder succeeds and "
       "protects nothing."},
      {Kind::drillInconclusive, HealthState::atRisk,
       "The last restore test of “Studio Disk” had nothing to test — the backup contains no "
       "files.",
       "Check the folders under What to back up, then run a backup and test again."}}},
    {"an inconclusive drill before the last backup",
     [](HealthInputs& in) { in.lastDrill = drill(now - 31min, false, 4, 0, 0); },
     {{Kind::drillInconclusive, HealthState::atRisk,
       "The last restore test of “Studio Disk” ran before the current backup, and proved "
       "nothing about it.",
       "Run a restore test now. Stowlark will also run one on schedule."}}},
    {"an inconclusive drill after the last backup",
     [](HealthInputs& in) { in.lastDrill = drill(now - 30min, false, 4, 0, 0); },
     {{Kind::drillInconclusive, HealthState::atRisk, inconclusiveElsewhere,
       "Run another test, or restore a file yourself to check."}}},
    // A drill that stopped before it chose any file says its own reason, not that the files
    // are gone from this computer.
    {"a drill stopped before testing, after the last backup",
     [](HealthInputs& in) {
         // The stop reason recorded as the drill's detail is quoted.
         in.lastDrill =
             drill(now - 30min, false, 0, 0, 0, "“Studio Disk” cannot be reached right now.");
     },
     {{Kind::drillInconclusive, HealthState::atRisk,
       "The last restore test of “Studio Disk” could not test anything: “Studio Disk” cannot be "
       "reached right now.",
       "Run another test, or restore a file yourself to check."}}},
    // A backup of only files larger than a test takes (or empty ones) has nothing for any test:
    // it says so, with the size, and how to give the tests something, while it stays at risk.
    {"a backup of only large files",
     [](HealthInputs& in) {
         // The recorded sentence about small enough files is recognised and replaced by a message
         // of its own.
         in.lastDrill = drill(now - 30min, false, 0, 0, 0,
                              "The latest snapshot contains no files small enough to test.");
     },
     {{Kind::drillInconclusive, HealthState::atRisk,
       "Restore tests of “Studio Disk” have nothing to test: a test takes files of up to 67.1 MB, "
       "and the latest backup holds only larger or empty files.",
       "Press Add folders under What to back up and add a folder of smaller files, so that "
       "restore tests have something to test. Meanwhile, restore a file yourself in the Restore "
       "section to check."}}},
    {"paused",
     [](HealthInputs& in) { in.isPaused = true; },
     {{Kind::paused, HealthState::attention, "Backups for “Studio Disk” are paused.",
       "Resume them when you are ready."}}},
    // However recent the last backup, nothing runs until a password is entered.
    {"password missing after backups",
     [](HealthInputs& in) { in.passwordMissing = true; },
     {{Kind::passwordMissing, HealthState::atRisk,
       "No password is saved for this backup destination.",
       "On this destination's card under “Where it's kept”, choose “Enter the password…” and "
       "type the password from your recovery sheet."}}},
};

// Each case starts from fresh healthyInputs, so its expected findings are exactly those its own
// change adds. For example, 93599 s is one second short of 26 hours and passes, while 93600 s is
// stale and reads as 1 day ago. A drill 37 days and a second old is past 30 days plus 7 of grace
// and reads as 5 weeks ago.
TEST_F(HealthMonitorTest, EachRuleFromHealthyInputs) {
    for (const auto& c : ruleCases) {
        SCOPED_TRACE(c.label);
        auto inputs = healthyInputs();
        c.change(inputs);
        const auto assessment = assess(inputs);
        EXPECT_EQ(assessment.findings, c.findings);
        if (c.findings.empty()) {
            EXPECT_EQ(assessment.state, HealthState::healthy);
        } else {
            // In a non-empty list the most severe finding is first, so its severity is the state
            // and its message the headline.
            EXPECT_EQ(assessment.state, c.findings.front().severity);
            EXPECT_EQ(assessment.headline, c.findings.front().message);
        }
    }
}

// Five findings over three severities: the failed one first, then the two at-risk ones, then the
// two attention ones, each pair in group order.
TEST_F(HealthMonitorTest, FindingsAreSortedBySeverityKeepingTheGroupOrderAmongEquals) {
    auto inputs = healthyInputs();
    inputs.isPaused = true;
    inputs.destinationSyncService = CloudStorageDetector::Service::oneDrive;
    inputs.lastStructureCheck = check(RunKind::structureCheck, now - day, false);
    inputs.destinationReachable = false;
    inputs.lastBackupUsedSnapshot = false;
    const auto assessment = assess(inputs);
    std::vector<Kind> kinds;
    for (const auto& finding : assessment.findings) {
        kinds.push_back(finding.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector{Kind::verificationFailed, Kind::destinationUnreachable,
                           Kind::destinationSynced, Kind::backupNotFromSnapshot, Kind::paused}));
    EXPECT_EQ(assessment.state, HealthState::failed);
    EXPECT_EQ(assessment.headline, "Verification of “Studio Disk” did not pass.");
}

// Unreachable and four omitted files are both at risk, while the single failure is only attention.
// The headline is the omitted files, so that group comes first among equals, and the failure makes
// it say the last successful backup.
TEST_F(HealthMonitorTest, HeadlineIsTheFirstFindingOfTheStatesSeverityInGroupOrder) {
    auto inputs = healthyInputs();
    inputs.destinationReachable = false;
    inputs.lastBackupOmittedCount = 4;
    inputs.consecutiveBackupFailures = 1;
    const auto assessment = assess(inputs);
    EXPECT_EQ(assessment.state, HealthState::atRisk);
    EXPECT_EQ(assessment.headline,
              "4 files could not be read during the last successful backup to “Studio Disk” and "
              "are not in it.");
}

// The healthy headline joins the backup's age with the passed drill's counts and age. A drill of
// one file is worded as the test file.
TEST_F(HealthMonitorTest, HealthyHeadlineNamesTheLastBackupAndThePassedDrill) {
    const auto assessment = assess(healthyInputs());
    EXPECT_TRUE(assessment.isHealthy());
    EXPECT_EQ(assessment.headline, "“Studio Disk” backed up 30 minutes ago, and 12 of 12 test "
                                   "files restored and matched 2 hours ago.");
    auto one = healthyInputs();
    one.lastDrill = drill(one.lastDrill->finishedAt, true, 1, 1, 0);
    EXPECT_EQ(assess(one).headline, "“Studio Disk” backed up 30 minutes ago, and the test file "
                                    "restored and matched 2 hours ago.");
}

// lastVerification is the newer of the two checks whether or not it passed. The failed data check
// five hours ago wins over the structure check a day ago, which takes over once the data check is
// removed.
TEST_F(HealthMonitorTest, AssessmentCarriesTheTimesOfTheLastBackupCheckAndDrill) {
    auto inputs = healthyInputs();
    inputs.lastDataCheck = check(RunKind::dataCheck, now - 5h, false);
    auto assessment = assess(inputs);
    EXPECT_EQ(assessment.lastSuccessfulBackup, now - 30min);
    EXPECT_EQ(assessment.lastVerification, now - 5h);
    EXPECT_EQ(assessment.lastDrill, now - 2h);

    inputs.lastDataCheck.reset();
    EXPECT_EQ(assess(inputs).lastVerification, now - day);
    inputs.lastStructureCheck.reset();
    inputs.lastDrill.reset();
    assessment = assess(inputs);
    EXPECT_EQ(assessment.lastVerification, std::nullopt);
    EXPECT_EQ(assessment.lastDrill, std::nullopt);
}

// Apart from the name and the time added, the inputs are left at their defaults. 15 seconds after
// being added, the destination waits with attention.
TEST_F(HealthMonitorTest, ADestinationJustAddedWaitsForThisComputersFirstBackup) {
    HealthInputs inputs;
    inputs.repositoryName = "USB disk";
    inputs.destinationAddedAt = now - 15s;
    auto assessment = assess(inputs);
    EXPECT_EQ(assessment.state, HealthState::attention);
    EXPECT_EQ(assessment.headline, "Waiting for this computer's first backup to “USB disk”.");
    // Its first backup failing is a failure again, told in its own words.
    inputs.consecutiveBackupFailures = 1;
    // One failure is enough to make it failed, with the error's sentence appended.
    inputs.lastBackupFailure = failedRun(RunKind::backup, now - 5s, wrongPassword);
    assessment = assess(inputs);
    EXPECT_EQ(assessment.state, HealthState::failed);
    EXPECT_EQ(assessment.headline,
              "“USB disk” has never completed a backup. " + wrongPassword.plainEnglishMessage());
}

// A backup connected only to restore from is never backed up into: however long ago it was
// connected, no backup of it is missing, but damage a check finds in it still fails it.
TEST_F(HealthMonitorTest, ABackupKeptForRestoringIsJudgedOnWhatItHolds) {
    HealthInputs inputs;
    inputs.repositoryName = "Old laptop";
    // With backedUpFromHere false, no backup-age rule applies, so ages of 1 hour, 27 hours and 30
    // days all stay healthy while a check half an hour before each keeps it verified.
    inputs.backedUpFromHere = false;
    inputs.destinationAddedAt = now;
    inputs.structureCheckIntervalDays = 7;
    const HealthFinding kept{
        Kind::keptForRestoring, HealthState::healthy,
        "This computer does not back up into “Old laptop”: it is kept for restoring.",
        "To back up this computer into it too, press Back up here on its card under Where "
        "it's kept."};
    for (const auto age : {1h, 27h, 30 * day}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::hours>(age).count());
        // The clock moves rather than the inputs, so destinationAddedAt, fixed at now, ages with
        // it.
        clock->set(now + age);
        inputs.lastStructureCheck = check(RunKind::structureCheck, now + age - 30min);
        auto assessment = assess(inputs);
        EXPECT_EQ(assessment.state, HealthState::healthy);
        EXPECT_EQ(assessment.headline, "“Old laptop” is kept for restoring.");
        EXPECT_EQ(assessment.findings, std::vector{kept});

        // A failed check still fails the destination, and the healthy kept finding sorts last.
        inputs.lastStructureCheck =
            check(RunKind::structureCheck, now + age - 30min, false, "aa11");
        assessment = assess(inputs);
        EXPECT_EQ(assessment.state, HealthState::failed);
        EXPECT_EQ(assessment.headline,
                  "1 stored data file in “Old laptop” is damaged. Some files may not restore.");
        EXPECT_EQ(assessment.findings.back(), kept);

        // Never checked, it is not known to be good; nothing checks it on schedule.
        inputs.lastStructureCheck.reset();
        assessment = assess(inputs);
        EXPECT_EQ(assessment.state, HealthState::attention);
        EXPECT_EQ(assessment.headline, "“Old laptop” has not been verified yet.");
        // The never-verified finding asks for a manual check, since checks on schedule only cover
        // destinations that are backed up into.
        EXPECT_EQ(assessment.findings.front().suggestion,
                  "Stowlark checks on schedule only the backups it backs up into. Press Check the "
                  "backup in the Proof section to check this one.");
    }
    // A restore test that passed is told with it.
    clock->set(now + 3h);
    inputs.lastStructureCheck = check(RunKind::structureCheck, now + 2h);
    inputs.lastDrill = drill(now + 1h, true, 5, 5, 0);
    EXPECT_EQ(assess(inputs).headline, "“Old laptop” is kept for restoring, and 5 of 5 test files "
                                       "restored and matched 2 hours ago.");

    // A restore test that found only other computers' backups in it puts nothing at risk.
    const std::string noneOfOurs = "This destination holds backups, but none that Stowlark "
                                   "made of this computer, so there is nothing to test.";
    // A drill that found none of this computer's backups is inconclusive at healthy severity, so
    // the state stays healthy.
    inputs.lastDrill = drill(now + 1h, false, 0, 0, 0, noneOfOurs);
    auto assessment = assess(inputs);
    EXPECT_EQ(assessment.state, HealthState::healthy);
    EXPECT_EQ(assessment.headline, "“Old laptop” is kept for restoring.");
    const HealthFinding untested{
        Kind::drillInconclusive, HealthState::healthy,
        "The last restore test of “Old laptop” could not test anything: " + noneOfOurs,
        "To see what it holds, restore a file from it in the Restore section."};
    EXPECT_NE(std::ranges::find(assessment.findings, untested), assessment.findings.end());
    // Backed up into from here, it is a backup of this computer that cannot be found.
    inputs.backedUpFromHere = true;
    inputs.lastSuccessfulBackup = now;
    // With backedUpFromHere true and a backup three hours old, the same inputs are expected at
    // risk.
    EXPECT_EQ(assess(inputs).state, HealthState::atRisk);
}

// Damage a restore test met keeps the deep check reading all the data only until such a read
// passes; after that a sample will do again.
TEST_F(HealthMonitorTest, DamageARestoreTestMetEndsWithAFullReadThatPasses) {
    // The drill two hours ago met damage, so damage dates from it. A sample that passed an hour
    // later keeps that date; the full read half an hour ago ends it, yet the failed drill still
    // keeps the state at risk.
    auto inputs = healthyInputs();
    inputs.lastDrill = drill(now - 2h, false, 50, 49, 1, damageSentence, true);
    EXPECT_EQ(damageFoundSince(inputs, *clock), now - 2h);
    inputs.lastDataCheck = check(RunKind::dataCheck, now - 1h, true);
    EXPECT_EQ(damageFoundSince(inputs, *clock), now - 2h) << "a sample does not end it";
    inputs.lastDataCheck = fullRead(now - 30min, true);
    EXPECT_EQ(damageFoundSince(inputs, *clock), std::nullopt);
    EXPECT_EQ(assess(inputs).state, HealthState::atRisk);
}

TEST_F(HealthMonitorTest, AgesAreReadFromTheClock) {
    const auto inputs = healthyInputs();
    EXPECT_TRUE(assess(inputs).isHealthy());
    // Advancing 26 × 3600 s makes the backup 26 hours 30 minutes old, past the 26-hour bound, and
    // it reads as 1 day ago.
    clock->advance(26 * 3600);
    const auto assessment = assess(inputs);
    EXPECT_EQ(assessment.state, HealthState::atRisk);
    EXPECT_EQ(assessment.headline, "The last successful backup of “Studio Disk” was 1 day ago.");
}

// The destination's card offers to enter the password exactly while a finding tells that the
// saved one does not open it.
TEST(SavedPasswordRefusedTest, WhileTheFailingBackupsOrACheckThatCouldNotRunMetAWrongPassword) {
    // A refused password counts only while the failure streak is above zero. The same
    // wrong-password failure with the streak back at 0, or a streak that ended on another error,
    // does not count; a drill that could not run on it does.
    const struct {
        const char* label;
        std::function<void(HealthInputs&)> change;
        bool refused;
    } cases[] = {
        {"nothing failed", [](HealthInputs&) {}, false},
        {"the failing backups met it",
         [](HealthInputs& in) {
             in.consecutiveBackupFailures = 2;
             in.lastBackupFailure = failedRun(RunKind::backup, now - 1h, wrongPassword);
         },
         true},
        {"a backup succeeded since",
         [](HealthInputs& in) {
             in.consecutiveBackupFailures = 0;
             in.lastBackupFailure = failedRun(RunKind::backup, now - 1h, wrongPassword);
         },
         false},
        {"the failing backups met another error",
         [](HealthInputs& in) {
             in.consecutiveBackupFailures = 1;
             in.lastBackupFailure = failedRun(RunKind::backup, now - 1h, noRepository);
         },
         false},
        {"a drill that could not run met it",
         [](HealthInputs& in) {
             in.lastCheckNotRun = failedRun(RunKind::restoreDrill, now - 1h, wrongPassword);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto inputs = healthyInputs();
        c.change(inputs);
        EXPECT_EQ(savedPasswordRefused(inputs), c.refused);
    }
}

} // namespace
} // namespace stowlark
