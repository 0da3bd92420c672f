#include "proof/notifications/NotificationPolicy.hpp"

#include "proof/drills/FileDigest.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace stowlark {

namespace {

using Kind = StowlarkNotification::Kind;
using FindingKind = HealthFinding::Kind;

// Rule is how one finding becomes a notification.
struct Rule {
    Kind kind;
    double intervalSeconds;
    const char* title;
    // bodyWithSuggestion: the body is the message, a space and the suggestion; else the
    // message alone.
    bool bodyWithSuggestion;
    const char* section;
};

constexpr std::string_view omittedFilesPrefix = "omittedFiles:";
constexpr std::size_t digestLength = 64;

// omittedFilesKey is the key of a set of skipped files: its digest, since the settings that
// keep the history promise no paths. A library that cannot digest (never seen) keeps one key
// for every set, which posts less, never more.
std::string omittedFilesKey(std::string_view skippedFiles) {
    std::optional<std::string> digest;
    try {
        Sha256 sha;
        if (sha.update(skippedFiles)) {
            digest = sha.hex();
        }
    } catch (const std::runtime_error&) {
    }
    return std::string(omittedFilesPrefix) + digest.value_or("");
}

// holdsPaths is whether a key of skipped files names them as they were kept before their
// digest was: a path is never 64 hexadecimal digits, since each starts with "/".
bool holdsPaths(std::string_view key) {
    if (!key.starts_with(omittedFilesPrefix)) {
        return false;
    }
    const auto rest = key.substr(omittedFilesPrefix.size());
    return rest.size() != digestLength ||
           rest.find_first_not_of("0123456789abcdef") != std::string_view::npos;
}

constexpr double day = 86400;
constexpr double week = 7 * day;

std::optional<Rule> ruleFor(const HealthFinding& finding, std::int64_t consecutiveFailures) {
    switch (finding.kind) {
    case FindingKind::staleBackup:
        if (finding.severity != HealthState::failed) {
            return std::nullopt;
        }
        return Rule{Kind::staleBackup, day, "No backup for three days", false, "dashboard"};
    case FindingKind::backupFailing:
        // Later failures in a row are left to the health screens, not raised again.
        if (consecutiveFailures != 1) {
            return std::nullopt;
        }
        return Rule{Kind::firstFailure, day, "Backup failed", true, "log"};
    case FindingKind::backupOmittedFiles:
        return Rule{Kind::omittedFiles, std::numeric_limits<double>::infinity(),
                    "Some files were skipped", true, "destinations"};
    case FindingKind::verificationFailed:
        return Rule{Kind::verificationFailed, week, "Your backup may be damaged", true, "health"};
    case FindingKind::drillFailed:
        return Rule{Kind::drillFailed, week, "A restore test failed", true, "health"};
    case FindingKind::destinationFull:
        return Rule{Kind::destinationFull, day / 2, "Backup destination is full", true,
                    "destinations"};
    default:
        return std::nullopt;
    }
}

} // namespace

NotificationPolicy::NotificationPolicy(std::shared_ptr<ClockProviding> clock)
    : clock_(std::move(clock)) {}

NotificationHistory NotificationPolicy::withoutPaths(NotificationHistory history) {
    for (auto entry = history.begin(); entry != history.end();) {
        if (!holdsPaths(entry->first)) {
            ++entry;
            continue;
        }
        const auto key =
            omittedFilesKey(std::string_view(entry->first).substr(omittedFilesPrefix.size()));
        // Kept at the later time when the same files are also under their digest.
        auto& posted = history[key];
        posted = std::max(posted, entry->second);
        entry = history.erase(entry);
    }
    return history;
}

bool NotificationPolicy::shouldNotify(const BackupRunReport&) const {
    return false;
}

NotificationPolicy::Evaluation
NotificationPolicy::evaluate(const Repository& repository, const HealthAssessment& assessment,
                             std::int64_t consecutiveFailures, NotificationHistory history,
                             const std::optional<std::string>& skippedFiles) const {
    Evaluation result{{}, std::move(history)};
    for (const auto& finding : assessment.findings) {
        const auto rule = ruleFor(finding, consecutiveFailures);
        if (!rule) {
            continue;
        }
        auto key = notificationKey(rule->kind, repository.id);
        if (rule->kind == Kind::omittedFiles) {
            // The same unreadable files skipped by the next backup, or by the backup to
            // another destination, are no news.
            if (!skippedFiles) {
                continue;
            }
            key = omittedFilesKey(*skippedFiles);
        }
        const auto now = clock_->now();
        if (const auto last = result.history.find(key); last != result.history.end()) {
            // A time ahead of the clock was kept before the clock was set back: it counts as
            // now, so that the interval runs from now, not from that time.
            if (now < last->second) {
                last->second = now;
                continue;
            }
            if (secondsBetween(last->second, now) < rule->intervalSeconds) {
                continue;
            }
        }
        result.history.insert_or_assign(std::move(key), now);
        result.notifications.push_back(StowlarkNotification{
            .kind = rule->kind,
            .repositoryID = repository.id,
            .title = rule->title,
            .body = rule->bodyWithSuggestion ? finding.message + " " + finding.suggestion
                                             : finding.message,
            .destination = rule->section,
        });
    }
    return result;
}

} // namespace stowlark
