#include "orchestration/scheduling/RetryWait.hpp"

#include "core/model/StowlarkError.hpp"
#include "orchestration/control/RetryPolicy.hpp"

#include <algorithm>
#include <string_view>

namespace stowlark {

namespace {

using enum Mender;

// Waits holds what mends each failure. A start the user asks for goes ahead whatever holds
// and counts as a mend of every wait; a change of location mends whatever it could have
// caused. A failure of unknown cause backs off instead of waiting an hour for a mender.
struct CodeWait {
    std::string_view code;
    FailureWait wait;
};

const CodeWait waits[] = {
    {"wrong_password", {{userStart, locationChanged, diskConnected, passwordEntered}}},
    {"password_missing", {{userStart, passwordEntered}}},
    {"keyring_unavailable", {{userStart, passwordEntered, keyringReadable}}},
    {"repo_not_found", {{userStart, locationChanged, diskConnected}}},
    {"disk_full", {{userStart, locationChanged, diskConnected, spaceFreed}}},
    {"permission_denied", {{userStart, locationChanged}}},
    {"host_key_unverified", {{userStart, locationChanged}}},
    {"unsafe_destination", {{userStart, locationChanged}}},
    {"corrupted_pack", {{userStart}}},
    {"restic_unavailable", {{userStart}}},
    // A stale lock; a live one is retried within the run and waits for nothing here.
    {"repo_locked", {{userStart, lockRemoved}}},
    {"restic_failed", {{userStart, locationChanged, diskConnected}, true}},
    {"malformed_output", {{userStart, locationChanged, diskConnected}, true}},
};

// middleOfJitter takes a transient failure's pause between tries without its random part.
constexpr double middleOfJitter = 0.5;

} // namespace

std::optional<FailureWait> failureWait(const RunRecord& run) {
    if (run.outcome != RunOutcome::failed || !run.errorCode) {
        return std::nullopt;
    }
    const auto entry = std::ranges::find(waits, *run.errorCode, &CodeWait::code);
    if (entry == std::end(waits)) {
        return std::nullopt;
    }
    // Live and stale locks share a code; the stored sentence tells them apart. A lock dated
    // ahead of this computer's clock is waited for as a live one: its age tells nothing.
    if (*run.errorCode == "repo_locked") {
        const auto error =
            StowlarkError::ofStoredCode(*run.errorCode, run.errorSentence().value_or(""));
        if (!error || error->isTransient()) {
            return std::nullopt;
        }
    }
    return entry->wait;
}

std::optional<Date> mendedAt(const RunRecord& run, const MendsSeen& seen) {
    const auto wait = failureWait(run);
    if (!wait) {
        return std::nullopt;
    }
    std::optional<Date> newest;
    for (const auto mender : wait->menders) {
        if (const auto found = seen.find(mender); found != seen.end()) {
            newest = std::max(newest.value_or(found->second), found->second);
        }
    }
    return newest;
}

bool mendedSince(std::optional<Date> mendedAt, Date failedAt) {
    return mendedAt && *mendedAt > failedAt;
}

std::optional<Date> retryAfter(std::optional<Date> failedAt, Date now, double delay) {
    if (!failedAt || now < *failedAt) {
        return std::nullopt;
    }
    const Date retry = addingSeconds(*failedAt, delay);
    return now < retry ? std::optional(retry) : std::nullopt;
}

std::optional<Date> heldUntil(const RunRecord& run, const MendsSeen& seen,
                              std::int64_t failuresInARow, Date now) {
    const auto wait = failureWait(run);
    if (!wait || mendedSince(mendedAt(run, seen), run.finishedAt)) {
        return std::nullopt;
    }
    const double delay = wait->backsOff
                             ? RetryPolicy::standard().delay(failuresInARow, middleOfJitter)
                             : lastingFailureRetryDelay;
    return retryAfter(run.finishedAt, now, delay);
}

} // namespace stowlark
