/*
 * Writes the sentences around removing a stale lock: the confirmation's question and explanation,
 * and the report of how a removal went. Each names the lock's holder by its hostname in quotes, or
 * as "another computer" when it has none, and gives the lock's age as the time from its last
 * renewal to now.
 */
#include "app/screens/destinations/LockRemovalTexts.hpp"

#include "proof/health/DurationPhrase.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace stowlark {

namespace {

std::string holder(const StaleLockRemoval::Lock& lock) {
    return lock.hostname ? fmt::format("“{}”", *lock.hostname) : "another computer";
}

// The age never goes below zero, so a renewal time after now reads as no time at all.
double age(const StaleLockRemoval::Lock& lock, Date now) {
    return std::max(secondsBetween(lock.renewedAt, now), 0.0);
}

QString text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString LockRemovalTexts::question(const StaleLockRemoval::Lock& lock, Date now) {
    return text(fmt::format("Remove the lock that {} left {} ago?", holder(lock),
                            durationPhrase(age(lock, now))));
}

QString LockRemovalTexts::explanation(const StaleLockRemoval::Lock& lock,
                                      const Repository& repository, Date now) {
    const double seconds = age(lock, now);
    // Past restic's staleness limit, the lock is explained by its long silence; within it, the
    // text says a run on this computer left it, adding the process id when one is known.
    const std::string why =
        seconds > StaleLockRemoval::resticStaleAfter
            ? fmt::format("A run on {} locked “{}” and has not renewed the lock for {}. A run "
                          "that is still going renews its lock every few minutes, so the backup "
                          "engine counts this one as left behind.",
                          holder(lock), repository.name, durationPhrase(seconds))
            : fmt::format("A run on this computer{} locked “{}” and stopped without removing "
                          "the lock.",
                          lock.processID ? fmt::format(" (process {})", *lock.processID) : "",
                          repository.name);
    return text(why + " Removing it deletes no backups: it lets backups and checks of this "
                      "destination run again.");
}

QString LockRemovalTexts::result(const Repository& repository,
                                 const AppModel::LockRemovalResult& result, Date now) {
    const auto& name = repository.name;
    if (result.failure) {
        return text(
            fmt::format("The lock on “{}” could not be removed. {}", name, *result.failure));
    }
    // The outcome picks one of five texts: the failure; a removal with nothing in use left; a note
    // about a lock still in use, with or without a removal before it; no lock left at all; or the
    // lock still there. For example, one lock removed and none remaining reads "Removed the lock …
    // Backups and checks of it can run again."
    const auto& remaining = result.outcome.remaining;
    const auto inUse = std::ranges::find_if(
        remaining, [](const StaleLockRemoval::Lock& lock) { return !lock.stale; });
    std::string sentence;
    // Only the first removed lock's holder is named, even when several were removed.
    if (!result.outcome.removed.empty()) {
        sentence = fmt::format("Removed the lock that {} left on “{}”.",
                               holder(result.outcome.removed.front()), name);
        if (inUse == remaining.end()) {
            return text(sentence + " Backups and checks of it can run again.");
        }
        sentence += " ";
    }
    if (inUse != remaining.end()) {
        return text(sentence + fmt::format("A run on {} renewed its lock on “{}” {} ago, so it is "
                                           "still going: Stowlark leaves that lock alone and "
                                           "waits for the run to finish.",
                                           holder(*inUse), name, durationPhrase(age(*inUse, now))));
    }
    // Reached only when nothing was removed and no remaining lock is in use.
    if (remaining.empty()) {
        return text(fmt::format("“{}” holds no lock any more: backups and checks of it can run "
                                "again.",
                                name));
    }
    return text(fmt::format("The lock on “{}” is still there. Try again, or export diagnostics "
                            "from the Log section.",
                            name));
}

} // namespace stowlark
