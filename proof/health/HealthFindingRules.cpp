#include "proof/health/HealthFindingRules.hpp"

#include "core/history/ActivitySentences.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/model/StowlarkError.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "proof/drills/RestoreDrill.hpp"
#include "proof/health/DurationPhrase.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/verification/ProofNotRun.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace stowlark {

namespace {

using Kind = HealthFinding::Kind;

constexpr double secondsPerDay = 86400;
constexpr double futureTolerance = 60;
constexpr std::int64_t structureCheckGraceDays = 2;
constexpr std::int64_t dataCheckGraceDays = 7;
constexpr std::int64_t drillGraceDays = 7;

// RecordedFailure is the sentence and fix of a recorded failure, and whether the fix is what
// the user is told in place of the promise of another try.
struct RecordedFailure {
    std::string sentence;
    std::string fix;
    bool fixReplacesRetry = false;
};

// fixReplacesRetry: trying again cannot mend the failure, or the fix asks more of the user than
// to wait for the next try (a lock dated ahead of this computer's clock stays until one of
// the two clocks is put right).
bool fixReplacesRetry(const StowlarkError& error) {
    const auto* locked = error.getIf<StowlarkError::RepositoryLocked>();
    return !error.isTransient() || (locked != nullptr && locked->info.isAhead());
}

// recordedFailure reads a failed run's stored error: absent for a run that did not fail, an
// error whose code no case has, and a stop. knownHost is the entry ssh files the
// destination's host key under, for the changed key's fix.
std::optional<RecordedFailure> recordedFailure(const std::optional<RunRecord>& run,
                                               std::string_view knownHost,
                                               bool lastingOnly = false) {
    if (!run || run->outcome != RunOutcome::failed || !run->errorCode) {
        return std::nullopt;
    }
    const auto stored = run->errorSentence();
    const auto error = StowlarkError::ofStoredCode(*run->errorCode, stored.value_or(""), knownHost);
    if (!error || (lastingOnly && error->isTransient()) || error->is<StowlarkError::Canceled>()) {
        return std::nullopt;
    }
    return RecordedFailure{stored && !stored->empty() ? *stored : error->plainEnglishMessage(),
                           error->suggestedFix(), fixReplacesRetry(*error)};
}

// lastingFailure is the recorded failure of a run when trying again cannot mend it.
std::optional<RecordedFailure> lastingFailure(const std::optional<RunRecord>& run,
                                              std::string_view knownHost) {
    return recordedFailure(run, knownHost, true);
}

// notRunName is what a check or drill that could not run is called in a finding.
std::string_view notRunName(RunKind kind) {
    switch (kind) {
    case RunKind::dataCheck:
        return "deep check";
    case RunKind::restoreDrill:
        return "restore test";
    default:
        return "integrity check";
    }
}

// Findings collects the findings of one assessment in the order the rules produce them.
class Findings {
public:
    Findings(const HealthInputs& inputs, const ClockProviding& clock)
        : inputs_(inputs), clock_(clock), name_(fmt::format("“{}”", inputs.repositoryName)) {}

    // damageKnownSince is when the first of the failures on record found the damage.
    std::optional<Date> damageKnownSince() const {
        std::optional<Date> since;
        const auto consider = [&since](Date at) { since = since ? std::min(*since, at) : at; };
        if (isFailed(inputs_.lastStructureCheck)) {
            consider(inputs_.lastStructureCheck->finishedAt);
        }
        if (isFailed(inputs_.lastDataCheck)) {
            consider(inputs_.lastDataCheck->finishedAt);
        }
        if (const auto damage = unresolvedPackDamage()) {
            consider(damage->finishedAt);
        }
        if (const auto* drill = drillDamage()) {
            consider(drill->finishedAt);
        }
        if (const auto* restore = damagedRestore()) {
            consider(restore->finishedAt);
        }
        return since;
    }

    std::vector<HealthFinding> produce() && {
        backupHistory();
        reachability();
        cloudSync();
        emptyBackup();
        snapshotUse();
        freeSpace();
        verification();
        restoreDrills();
        pause();
        return std::move(found_);
    }

private:
    void add(Kind kind, HealthState severity, std::string message, std::string suggestion) {
        found_.push_back({kind, severity, std::move(message), std::move(suggestion)});
    }

    // secondsSince is the age of a moment as the clock reads now; negative in the future.
    double secondsSince(Date moment) const { return secondsBetween(moment, clock_.now()); }

    // isOverdue: a passed item is overdue once the interval and a grace have gone by since it
    // finished; one dated in the future is not.
    bool isOverdue(Date finishedAt, std::int64_t intervalDays, std::int64_t graceDays) const {
        const double age = secondsSince(finishedAt);
        // In floating point, so that no stored interval can overflow the sum.
        const double days = static_cast<double>(intervalDays) + static_cast<double>(graceDays);
        return age >= 0 && age > days * secondsPerDay;
    }

    // waitsForFirstBackup: the destination was added on this computer (created, or an
    // existing backup connected) so lately that its first backup has not had its time yet,
    // and none has failed. It is not failing: it waits.
    bool waitsForFirstBackup() const {
        if (!inputs_.destinationAddedAt || inputs_.consecutiveBackupFailures >= 1) {
            return false;
        }
        const double age = secondsSince(*inputs_.destinationAddedAt);
        return age >= -futureTolerance && age < HealthMonitor::stalenessWarningThreshold;
    }

    // neverBackedUp: no backup completed. The last one's failure, when one is on record,
    // tells why in its own words and fix: a refused host key is no reason to run another.
    void neverBackedUp() {
        // Nothing runs there until a password is entered: that is what the user has to do,
        // and no failure of a run to tell.
        if (inputs_.passwordMissing) {
            const auto missing = StowlarkError::passwordMissing({});
            add(Kind::neverBackedUp, HealthState::atRisk,
                fmt::format("{} has never completed a backup. {}", name_,
                            missing.plainEnglishMessage()),
                missing.suggestedFix());
            return;
        }
        // No backup can run before folders are chosen: running one is no advice.
        if (inputs_.awaitsFolders) {
            add(Kind::neverBackedUp, HealthState::attention,
                fmt::format("No folder is chosen to back up into {} yet.", name_),
                fmt::format("Choose folders under What to back up: they will be backed up into "
                            "{}.",
                            name_));
            return;
        }
        // Calm, but not healthy: nothing of this computer is kept there yet.
        if (waitsForFirstBackup()) {
            add(Kind::neverBackedUp, HealthState::attention,
                fmt::format("Waiting for this computer's first backup to {}.", name_),
                "Run a backup now to make sure the destination works.");
            return;
        }
        std::string message = fmt::format("{} has never completed a backup.", name_);
        std::string suggestion = "Run a backup now to make sure the destination works.";
        if (inputs_.consecutiveBackupFailures >= 1) {
            if (const auto failure =
                    recordedFailure(inputs_.lastBackupFailure, inputs_.knownHost)) {
                message += " " + failure->sentence;
                suggestion = failure->fix;
            }
        }
        add(Kind::neverBackedUp, HealthState::failed, std::move(message), std::move(suggestion));
    }

    // keptForRestoring says that this computer does not back up into the destination, and
    // how to start: none of its backups is missing, so none is overdue, stale or failing.
    void keptForRestoring() {
        add(Kind::keptForRestoring, HealthState::healthy,
            fmt::format("This computer does not back up into {}: it is kept for restoring.", name_),
            "To back up this computer into it too, press Back up here on its card under "
            "Where it's kept.");
    }

    void backupHistory() {
        if (!inputs_.backedUpFromHere) {
            keptForRestoring();
            return;
        }
        if (!inputs_.lastSuccessfulBackup) {
            neverBackedUp();
            return;
        }
        // Nothing runs there until a password is entered, however recent the last backup.
        if (inputs_.passwordMissing) {
            const auto missing = StowlarkError::passwordMissing({});
            add(Kind::passwordMissing, HealthState::atRisk, missing.plainEnglishMessage(),
                missing.suggestedFix());
        }
        const double sinceLast = secondsSince(*inputs_.lastSuccessfulBackup);
        const double age = std::max(sinceLast, 0.0);
        if (-sinceLast > futureTolerance) {
            add(Kind::staleBackup, HealthState::attention,
                fmt::format("The last backup of {} is dated in the future.", name_),
                "Check this computer's date and time.");
        } else if (age >= HealthMonitor::stalenessFailureThreshold) {
            add(Kind::staleBackup, HealthState::failed,
                fmt::format("{} has not backed up successfully for {}.", name_,
                            durationPhrase(age)),
                "Open Stowlark and run a backup, or check the destination is reachable.");
        } else if (age >= HealthMonitor::stalenessWarningThreshold) {
            add(Kind::staleBackup, HealthState::atRisk,
                fmt::format("The last successful backup of {} was {} ago.", name_,
                            durationPhrase(age)),
                "Anything changed since then is not protected yet.");
        }
        backupFailures();
        const auto omitted = inputs_.lastBackupOmittedCount;
        if (omitted >= 1) {
            const auto backup = lastSuccessfulBackup();
            add(Kind::backupOmittedFiles, HealthState::atRisk,
                omitted == 1
                    ? fmt::format("1 file could not be read during the {} to {} and is not in it.",
                                  backup, name_)
                    : fmt::format("{} files could not be read during the {} to {} and are not "
                                  "in it.",
                                  omitted, backup, name_),
                "This is usually file permissions. Check that your user can read the folders "
                "under What to back up.");
        }
    }

    // lastSuccessfulBackup names the backup that the findings of what a backup holds speak of:
    // "last backup" while it is the newest, "last successful backup" once a failed one, which
    // the failure's finding calls the last backup, came after it.
    std::string_view lastSuccessfulBackup() const {
        return inputs_.consecutiveBackupFailures >= 1 ? "last successful backup" : "last backup";
    }

    // backupFailures tells of failed backups in a row, and why the last one failed. When
    // trying again cannot mend it (a wrong password, no backup at the location), its fix
    // replaces the promise of another try, which would not be true; so it does when the fix
    // asks the user to do something while the tries go on.
    void backupFailures() {
        const auto failures = inputs_.consecutiveBackupFailures;
        if (failures < 1) {
            return;
        }
        std::string message =
            failures >= 3 ? fmt::format("The last {} backups to {} failed.", failures, name_)
                          : fmt::format("The last backup to {} failed.", name_);
        std::string suggestion = failures >= 3 ? "Open the Log section to see why."
                                               : "Stowlark will try again on schedule.";
        if (const auto failure = recordedFailure(inputs_.lastBackupFailure, inputs_.knownHost)) {
            message += " " + failure->sentence;
            if (failure->fixReplacesRetry) {
                suggestion = failure->fix;
            }
        }
        add(Kind::backupFailing, failures >= 3 ? HealthState::failed : HealthState::attention,
            std::move(message), std::move(suggestion));
    }

    void reachability() {
        if (!inputs_.destinationReachable) {
            add(Kind::destinationUnreachable, HealthState::atRisk,
                fmt::format("{} cannot be reached right now.", name_),
                "Connect the disk, or check your network. Stowlark will resume on its own.");
        } else if (!inputs_.destinationAnswers) {
            add(Kind::destinationUnreachable, HealthState::atRisk,
                fmt::format("The folder of {} does not answer.", name_),
                "Check that the disk or network share it lies on is still connected and that its "
                "server is running. Stowlark goes on there once the folder answers.");
        }
        const auto quiet = inputs_.secondsWithoutProgress;
        if (quiet && *quiet >= HealthMonitor::stalledBackupThreshold) {
            add(Kind::backupStalled, HealthState::atRisk,
                fmt::format("The backup to {} has made no progress for {}.", name_,
                            durationPhrase(*quiet)),
                "Check that the destination and the folders being backed up answer: the disks "
                "and network shares they lie on connected, their servers running. Stop ends the "
                "backup, and the schedule tries again later.");
        }
    }

    void cloudSync() {
        if (!inputs_.destinationSyncService) {
            return;
        }
        const auto service = CloudStorageDetector::displayName(*inputs_.destinationSyncService);
        add(Kind::destinationSynced, HealthState::atRisk,
            fmt::format("{} is kept in a folder managed by {}.", name_, service),
            fmt::format("{} can evict the backup's contents to save space and can duplicate the "
                        "files a repository depends on. Add a destination on a disk that is not "
                        "synced, or cloud storage of its own, and let this one finish there.",
                        service));
    }

    void emptyBackup() {
        if (inputs_.backedUpFromHere && inputs_.lastSuccessfulBackup &&
            inputs_.lastBackupFileCount == 0) {
            add(Kind::backupIsEmpty, HealthState::atRisk,
                inputs_.consecutiveBackupFailures >= 1
                    ? fmt::format("The last successful backup of {} contained no files.", name_)
                    : fmt::format("The last backup of {} succeeded but contained no files.", name_),
                "Check the folders under What to back up — backing up an empty folder succeeds "
                "and protects nothing.");
        }
    }

    void snapshotUse() {
        if (inputs_.backedUpFromHere && inputs_.lastSuccessfulBackup &&
            inputs_.lastBackupUsedSnapshot == false) {
            add(Kind::backupNotFromSnapshot, HealthState::attention,
                fmt::format("The {} of {} was taken from the live disk, not from a snapshot.",
                            lastSuccessfulBackup(), name_),
                "Files being written during a backup can be captured mid-change. Stowlark could "
                "not take a local snapshot — the Log has the reason.");
        }
    }

    void freeSpace() {
        if (!inputs_.freeBytesAtDestination) {
            return;
        }
        const auto free = *inputs_.freeBytesAtDestination;
        if (free <= 0) {
            add(Kind::destinationFull, HealthState::failed, fmt::format("{} is full.", name_),
                "Free up space or use a larger disk. Stowlark never deletes old snapshots on its "
                "own — review them in the Restore section.");
            return;
        }
        const auto estimate = inputs_.estimatedBackupSize;
        if (estimate && *estimate > 0 &&
            static_cast<double>(*estimate) * HealthMonitor::lowSpaceMultiplier >
                static_cast<double>(free)) {
            add(Kind::destinationLow, HealthState::atRisk,
                fmt::format("{} has {} left, which may not be enough for the next backup.", name_,
                            ProgressFormatter::bytes(free)),
                "Free up space, or review old snapshots in the Restore section.");
        }
    }

    // isFailed: a check on record that did not pass.
    static bool isFailed(const std::optional<VerificationRecord>& check) {
        return check && !check->passed;
    }

    // foundDamage: a drill that read the backup back and found it wrong, or met damage.
    static bool foundDamage(const DrillRecord& drill) {
        return verdictOf(drill) == RunVerdict::failed;
    }

    // failedDrill is the newest drill that found the backup wrong, while none has passed
    // since: a drill that compared nothing since has not shown the files restore.
    const DrillRecord* failedDrill() const {
        const auto& drill = inputs_.lastDrill;
        if (drill && foundDamage(*drill)) {
            return &*drill;
        }
        const auto& failed = inputs_.lastFailedDrill;
        if (drill && !drill->passed && failed && foundDamage(*failed)) {
            return &*failed;
        }
        return nullptr;
    }

    // drillDamage is the failed drill, until a read of all the stored data passes after it:
    // as for a check's damage, only that shows it gone.
    const DrillRecord* drillDamage() const {
        const auto* drill = failedDrill();
        if (drill == nullptr || clearedByFullRead(drill->finishedAt)) {
            return nullptr;
        }
        return drill;
    }

    // newestFullRead is the newest data check on record that read all of the stored data.
    std::optional<VerificationRecord> newestFullRead() const {
        auto full = inputs_.lastFullDataCheck;
        const auto& data = inputs_.lastDataCheck;
        if (data && data->dataSubset == fullDataSubset &&
            (!full || data->finishedAt >= full->finishedAt)) {
            full = data;
        }
        return full;
    }

    // clearedByFullRead: a read of all the stored data passed at or after the moment. Only
    // that clears damage: a sample that passes may simply not have read the damaged part.
    bool clearedByFullRead(Date foundAt) const {
        const auto full = newestFullRead();
        return full && full->passed && full->finishedAt >= foundAt;
    }

    // unresolvedPackDamage is the newest data check that named damaged packs, until a full
    // read passes after it. A check that failed without naming a pack found fault in the
    // structure, which every later check reads whole: there the newest check has the last word.
    std::optional<VerificationRecord> unresolvedPackDamage() const {
        auto found = inputs_.lastDamageFound;
        const auto& data = inputs_.lastDataCheck;
        if (isFailed(data) && !data->brokenPackList().empty() &&
            (!found || data->finishedAt >= found->finishedAt)) {
            found = data;
        }
        if (!found || clearedByFullRead(found->finishedAt)) {
            return std::nullopt;
        }
        return found;
    }

    // newestDataFailure is when the data checks on record last found a fault not yet cleared.
    std::optional<Date> newestDataFailure() const {
        std::optional<Date> at;
        if (isFailed(inputs_.lastDataCheck)) {
            at = inputs_.lastDataCheck->finishedAt;
        }
        if (const auto damage = unresolvedPackDamage()) {
            at = at ? std::max(*at, damage->finishedAt) : damage->finishedAt;
        }
        return at;
    }

    // damagedRestore is the restore on record that failed on damaged data, until a full read
    // passes after it. A data check that failed since tells of the damage in its own words.
    const RunRecord* damagedRestore() const {
        const auto& restore = inputs_.lastDamagedRestore;
        if (!restore || restore->kind != RunKind::restore ||
            restore->outcome != RunOutcome::failed || restore->errorCode != damagedDataErrorCode ||
            clearedByFullRead(restore->finishedAt)) {
            return nullptr;
        }
        const auto data = newestDataFailure();
        if (data && *data >= restore->finishedAt) {
            return nullptr;
        }
        return &*restore;
    }

    // goodCopySince is the other healthy destination with the newest backup made at or after
    // the moment.
    std::optional<GoodCopy> goodCopySince(Date since) const {
        std::optional<GoodCopy> newest;
        for (const auto& copy : inputs_.healthyCopiesElsewhere) {
            if (copy.lastBackup >= since && (!newest || copy.lastBackup > newest->lastBackup)) {
                newest = copy;
            }
        }
        return newest;
    }

    // damageSuggestion names the steps that can still tell what the damage affects. A step
    // taken since the damage was found has told what it can: advising it again would lead in
    // a circle, so once both have run only the second destination is left. A healthy
    // destination that already holds a backup made since is named instead of asking for one.
    std::string damageSuggestion() const {
        const auto since = damageKnownSince();
        const auto takenSince = [&since](Date at) { return since && at >= *since; };
        const auto full = newestFullRead();
        const auto& drill = inputs_.lastDrill;
        std::vector<std::string> steps;
        if (!full || !takenSince(full->finishedAt)) {
            steps.emplace_back("Deep check");
        }
        if (!drill || !(drill->passed || foundDamage(*drill)) || !takenSince(drill->finishedAt)) {
            steps.emplace_back("Test a restore");
        }
        const auto copy = since ? goodCopySince(*since) : std::nullopt;
        if (copy) {
            const std::string holds =
                fmt::format("“{}” holds a good backup from {} ago.", copy->repositoryName,
                            durationPhrase(std::max(secondsSince(copy->lastBackup), 0.0)));
            if (steps.empty()) {
                return holds;
            }
            return fmt::format("{} Use {} in the Proof section to see what is affected here.",
                               holds, fmt::join(steps, " and "));
        }
        if (steps.empty()) {
            return "Back up to a second destination now.";
        }
        return fmt::format("Back up to a second destination now, then use {} in the Proof "
                           "section to see what is affected.",
                           fmt::join(steps, " and "));
    }

    void failedCheck(const std::optional<VerificationRecord>& check) {
        if (!isFailed(check)) {
            return;
        }
        const auto damaged = check->brokenPackList().size();
        std::string message =
            damaged == 0 ? fmt::format("Verification of {} did not pass.", name_)
            : damaged == 1
                ? fmt::format("1 stored data file in {} is damaged. Some files may not restore.",
                              name_)
                : fmt::format("{} stored data files in {} are damaged. Some files may not "
                              "restore.",
                              damaged, name_);
        // Both checks finding the same fault tell it once.
        if (std::any_of(found_.begin(), found_.end(), [&message](const HealthFinding& finding) {
                return finding.kind == Kind::verificationFailed && finding.message == message;
            })) {
            return;
        }
        add(Kind::verificationFailed, HealthState::failed, std::move(message), damageSuggestion());
    }

    // restoreMetDamage: a restore the user ran found stored data damaged. That is damage seen,
    // which passed checks and drills that read only a sample may have missed, so it fails the
    // destination as a failed check does.
    void restoreMetDamage() {
        const auto* restore = damagedRestore();
        if (restore == nullptr) {
            return;
        }
        add(Kind::verificationFailed, HealthState::failed,
            fmt::format("A restore from {} {} ago failed: {}", name_,
                        durationPhrase(std::max(secondsSince(restore->finishedAt), 0.0)),
                        restore->errorDetail.value_or("the stored data is damaged.")),
            damageSuggestion());
    }

    // checkNotRun tells of a check that could not read the repository in its error's own
    // words: no damage, and nothing a second destination would mend. A backup that failed for
    // the same reason has said it already.
    void checkNotRun() {
        const auto& attempt = inputs_.lastCheckNotRun;
        if (!attempt || attempt->outcome != RunOutcome::failed || !attempt->errorCode) {
            return;
        }
        const auto stored = attempt->errorSentence();
        const auto error = StowlarkError::ofStoredCode(*attempt->errorCode, stored.value_or(""),
                                                       inputs_.knownHost);
        if (!error || error->is<StowlarkError::Canceled>()) {
            return;
        }
        const auto& backup = inputs_.lastBackupFailure;
        if (inputs_.consecutiveBackupFailures >= 1 && lastingFailure(backup, inputs_.knownHost) &&
            backup->errorCode == attempt->errorCode) {
            return;
        }
        add(Kind::checkCouldNotRun,
            error->isTransient() ? HealthState::attention : HealthState::atRisk,
            fmt::format("The last {} of {} {}. {}", notRunName(attempt->kind), name_,
                        notRunEnding(verdictOf(*attempt)),
                        stored && !stored->empty() ? *stored : error->plainEnglishMessage()),
            error->suggestedFix());
    }

    void verification() {
        failedCheck(inputs_.lastStructureCheck);
        failedCheck(inputs_.lastDataCheck);
        const auto damage = unresolvedPackDamage();
        if (damage && !(inputs_.lastDataCheck && inputs_.lastDataCheck->id == damage->id)) {
            failedCheck(damage);
        }
        restoreMetDamage();
        checkNotRun();
        const auto& structure = inputs_.lastStructureCheck;
        if (!structure) {
            if (inputs_.lastSuccessfulBackup && inputs_.backedUpFromHere) {
                add(Kind::verificationOverdue, HealthState::attention,
                    fmt::format("{} has not been verified yet.", name_),
                    "Stowlark checks it automatically. You can also run one now.");
            } else if (!inputs_.backedUpFromHere) {
                // Nothing checks it on schedule: only the user's check proves what it holds.
                add(Kind::verificationOverdue, HealthState::attention,
                    fmt::format("{} has not been verified yet.", name_),
                    "Stowlark checks on schedule only the backups it backs up into. Press Check "
                    "the backup in the Proof section to check this one.");
            }
        } else if (structure->passed &&
                   isOverdue(structure->finishedAt, inputs_.structureCheckIntervalDays,
                             structureCheckGraceDays)) {
            add(Kind::verificationOverdue, HealthState::atRisk,
                fmt::format("{} has not been verified since {} ago.", name_,
                            durationPhrase(secondsSince(structure->finishedAt))),
                "Press Check the backup in the Proof section, or check the destination is "
                "reachable.");
        }
        const auto& data = inputs_.lastDataCheck;
        if (data && data->passed &&
            isOverdue(data->finishedAt, inputs_.dataCheckIntervalDays, dataCheckGraceDays)) {
            add(Kind::verificationOverdue, HealthState::attention,
                fmt::format("The deep verification of {} is overdue.", name_),
                "It runs automatically when the destination is reachable and you are not on a "
                "metered connection.");
        }
    }

    void restoreDrills() {
        const auto& drill = inputs_.lastDrill;
        if (!drill) {
            if (inputs_.lastSuccessfulBackup) {
                add(Kind::drillOverdue, HealthState::attention,
                    fmt::format("No restore test has been run for {} yet.", name_),
                    "Stowlark will run one automatically. You can also start one now.");
            }
        } else if (drill->passed) {
            if (isOverdue(drill->finishedAt, inputs_.drillIntervalDays, drillGraceDays)) {
                add(Kind::drillOverdue, HealthState::atRisk,
                    fmt::format("{} has not had a restore test since {} ago.", name_,
                                durationPhrase(secondsSince(drill->finishedAt))),
                    "Press Test a restore in the Proof section.");
            }
        } else {
            if (const auto* failed = failedDrill()) {
                failedDrillFinding(*failed, failed == &*drill);
            }
            if (!foundDamage(*drill)) {
                inconclusiveDrill(*drill);
            }
        }
    }

    // failedDrillFinding tells a drill that found the backup wrong; one older than the last
    // drill is told as earlier.
    void failedDrillFinding(const DrillRecord& drill, bool last) {
        const std::string test =
            (last ? "The last" : "An earlier") + std::string(" restore test of ") + name_;
        if (drillDamage() == nullptr) {
            // A read of all the stored data passed since: the damage no longer stands, but no
            // restore test has shown files coming back whole yet.
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("{} found a problem, but a read of all the stored data has passed "
                            "since.",
                            test),
                "Press Test a restore in the Proof section to see that files come back "
                "correctly.");
        } else if (drill.filesMismatched != 0 ||
                   (drill.filesMatched != 0 && !drill.repositoryDamaged)) {
            add(Kind::drillFailed, HealthState::failed,
                fmt::format("{} of {} test files did not restore correctly from {}{}.",
                            drill.filesMismatched, drill.filesTested, name_,
                            last ? "" : " in an earlier restore test"),
                damageSuggestion());
        } else {
            // Damage that stopped the restore before any file could be compared, or that
            // restic met while every file came back, fails the drill in its own words.
            add(Kind::drillFailed, HealthState::failed,
                fmt::format("{} failed: {}", test,
                            drill.failureDetail.value_or("the stored data is damaged.")),
                damageSuggestion());
        }
    }

    void inconclusiveDrill(const DrillRecord& drill) {
        // A backup kept for restoring holds other computers' backups, or older ones made by
        // hand: a restore test, which compares with this computer's files, has nothing of it
        // to compare. That is no risk to what it holds, which its checks judge.
        if (!inputs_.backedUpFromHere && !drill.filesTested &&
            drill.failureDetail == RestoreDrill::noOwnSnapshotDetail) {
            add(Kind::drillInconclusive, HealthState::healthy,
                fmt::format("The last restore test of {} could not test anything: {}", name_,
                            *drill.failureDetail),
                "To see what it holds, restore a file from it in the Restore section.");
            return;
        }
        if (inputs_.lastBackupFileCount == 0) {
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("The last restore test of {} had nothing to test — the backup "
                            "contains no files.",
                            name_),
                "Check the folders under What to back up, then run a backup and test again.");
        } else if (inputs_.lastSuccessfulBackup &&
                   drill.finishedAt < *inputs_.lastSuccessfulBackup) {
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("The last restore test of {} ran before the current backup, and "
                            "proved nothing about it.",
                            name_),
                "Run a restore test now. Stowlark will also run one on schedule.");
        } else if (drill.filesTested != 0 || !drill.failureDetail) {
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("The last restore test of {} could not compare anything — {}.", name_,
                            nothingComparedReason(drill)),
                "Run another test, or restore a file yourself to check.");
        } else if (drill.failureDetail == RestoreDrill::noEligibleFileDetail) {
            // Every file backed up is larger than a test takes, or empty: another test would
            // find the same, so the way out is smaller files to test.
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("Restore tests of {} have nothing to test: a test takes files of up "
                            "to {}, and the latest backup holds only larger or empty files.",
                            name_, ProgressFormatter::bytes(RestoreDrill::largestTestedFileSize)),
                "Press Add folders under What to back up and add a folder of smaller files, so "
                "that restore tests have something to test. Meanwhile, restore a file yourself "
                "in the Restore section to check.");
        } else {
            // It stopped before choosing files (no snapshot yet, the destination out of
            // reach, a stop): its own reason, not files gone from this computer.
            add(Kind::drillInconclusive, HealthState::atRisk,
                fmt::format("The last restore test of {} could not test anything: {}", name_,
                            *drill.failureDetail),
                "Run another test, or restore a file yourself to check.");
        }
    }

    void pause() {
        if (inputs_.isPaused) {
            add(Kind::paused, HealthState::attention,
                fmt::format("Backups for {} are paused.", name_),
                "Resume them when you are ready.");
        }
    }

    const HealthInputs& inputs_;
    const ClockProviding& clock_;
    const std::string name_;
    std::vector<HealthFinding> found_;
};

} // namespace

std::vector<HealthFinding> healthFindings(const HealthInputs& inputs, const ClockProviding& clock) {
    return Findings(inputs, clock).produce();
}

bool savedPasswordRefused(const HealthInputs& inputs) {
    const auto refused = [](const std::optional<RunRecord>& run) {
        return run && run->outcome == RunOutcome::failed &&
               run->errorCode == StowlarkError::wrongPassword({}).code();
    };
    return (inputs.consecutiveBackupFailures >= 1 && refused(inputs.lastBackupFailure)) ||
           refused(inputs.lastCheckNotRun);
}

std::optional<Date> damageFoundSince(const HealthInputs& inputs, const ClockProviding& clock) {
    return Findings(inputs, clock).damageKnownSince();
}

} // namespace stowlark
