#pragma once

#include "core/model/Repository.hpp"
#include "core/system/Clock.hpp"
#include "orchestration/backup/BackupRunReport.hpp"
#include "proof/health/HealthAssessment.hpp"
#include "proof/notifications/StowlarkNotification.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// NotificationHistory maps a notification's key to the time it was last returned for
/// posting; its owner keeps it between evaluations.
using NotificationHistory = std::map<std::string, Date>;

/// NotificationPolicy decides which of a destination's health findings deserve a user
/// notification now, words each, and keeps one kind of problem from being raised again
/// within its interval. It posts nothing and keeps nothing; any thread may use it.
class NotificationPolicy {
public:
    /// Evaluation is what to post, in order, and the history to keep for the next time.
    struct Evaluation {
        std::vector<StowlarkNotification> notifications;
        NotificationHistory history;
    };

    explicit NotificationPolicy(std::shared_ptr<ClockProviding> clock);

    /// evaluate goes through the assessment's findings in order. A finding that notifies is
    /// returned unless the history holds its key from less than the kind's interval ago; a
    /// returned one stores now under its key. A time in the future, kept before the clock was
    /// set back, is not returned either and becomes now in the history.
    /// consecutiveFailures is the history's count of failed backups in a row: only the
    /// first failure notifies. skippedFiles names the files the destination's last backup
    /// could not read, as seen by the caller: skipped files are told once for each set of
    /// them, whichever destination skipped them, and not while the set is not known (a backup
    /// from before the caller's start was told when it ended). The set is kept in the history
    /// as its SHA-256 digest, never as the paths.
    Evaluation evaluate(const Repository& repository, const HealthAssessment& assessment,
                        std::int64_t consecutiveFailures, NotificationHistory history,
                        const std::optional<std::string>& skippedFiles = std::nullopt) const;

    /// withoutPaths is the history with each key that names skipped files by their paths, as
    /// kept before keys held a digest of them, replaced by the key the same files have now, at
    /// the same time: what was posted is not posted again, and no path is kept.
    static NotificationHistory withoutPaths(NotificationHistory history);

    /// shouldNotify answers whether a successful backup is itself news: never. What a run
    /// left wrong (skipped files, a full disk) reaches the user through the findings.
    bool shouldNotify(const BackupRunReport& onSuccessfulBackup) const;

private:
    std::shared_ptr<ClockProviding> clock_;
};

} // namespace stowlark
