#include "orchestration/control/StaleLockDetector.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace stowlark {

namespace {

// ageInWords is a lock's age as people say it: whole minutes up to 59, whole hours below
// 48 hours, then whole days. Ages are bounded first (none, a negative one, counts as 0;
// beyond a million years counts as that) so that the minute count always fits.
std::string ageInWords(double seconds) {
    const double bounded = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 3.2e13);
    const auto minutes = static_cast<std::int64_t>(bounded / 60);
    if (minutes <= 59) {
        const std::int64_t shown = std::max<std::int64_t>(minutes, 1);
        return std::to_string(shown) + (shown == 1 ? " minute" : " minutes");
    }
    if (minutes <= 2879) {
        const std::int64_t hours = minutes / 60;
        return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
    }
    return std::to_string(minutes / 1440) + " days";
}

std::string hostInWords(const std::optional<std::string>& host) {
    return host ? "\u201C" + *host + "\u201D" : "another computer";
}

} // namespace

StaleLockDetector::StaleLockDetector(std::string localHostname, ProcessProbe isProcessAlive)
    : localHostname_(std::move(localHostname)), isProcessAlive_(std::move(isProcessAlive)) {}

StaleLockDetector::Assessment StaleLockDetector::assess(const LockInfo& lock) const {
    // Whatever its age, a lock of this computer whose process is gone is nobody's.
    if (lock.processEnded || LockInfo::heldByEndedProcess(lock.hostname, lock.processID,
                                                          localHostname_, isProcessAlive_)) {
        return Assessment::abandonedByThisMac(lock.processID);
    }
    // restic's own rule, by which its unlock removes the lock.
    if (LockInfo::isStale(false, lock.age)) {
        return Assessment::likelyStale(*lock.age, lock.hostname);
    }
    return Assessment::probablyActive(lock.hostname, lock.age);
}

std::string StaleLockDetector::explanation(const Assessment& assessment) {
    if (const auto* abandoned = assessment.get_if<Assessment::AbandonedByThisMac>()) {
        std::string text = "A previous backup on this computer";
        if (abandoned->processID) {
            text += " (process " + std::to_string(*abandoned->processID) + ")";
        }
        return text + " stopped without cleaning up. " +
               "Nothing is using this destination now, so it is safe to remove the leftover lock.";
    }
    if (const auto* stale = assessment.get_if<Assessment::LikelyStale>()) {
        return hostInWords(stale->host) + " locked this destination " + ageInWords(stale->age) +
               " ago and has not finished. " +
               "That usually means a backup was interrupted. Check that no backup is running "
               "there before removing the lock.";
    }
    const auto& active = *assessment.get_if<Assessment::ProbablyActive>();
    std::string text = hostInWords(active.host) + " is backing up to this destination right now";
    if (active.age && -*active.age > LockInfo::aheadAfter) {
        text +=
            " (its lock is dated " + ageInWords(-*active.age) + " ahead of this computer's clock)";
    } else if (active.age) {
        text += " (started " + ageInWords(*active.age) + " ago)";
    }
    return text + ". " + "Stowlark will wait for it to finish.";
}

} // namespace stowlark
