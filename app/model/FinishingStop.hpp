#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

namespace stowlark {

/// FinishingStop is the stop of work that should end whole once begun, such as making a
/// destination: it comes a grace after the work's own stop (Quit, its owner going away), so that
/// work which ends within the grace ends whole, and work that would not (a keyring window nobody
/// answers, a destination that does not answer restic's init) is stopped in time for Quit's
/// bound. Its timer thread ends with it.
class FinishingStop {
public:
    /// defaultGrace leaves a creation time to end whole on a busy machine (restic's init takes
    /// about 2.3 s on an idle one), and, stopped after it, time for restic to end at its
    /// interrupt and be reaped and for the keyring to take the password back, within the 30 s
    /// that Quit and the sheet's owner wait.
    static constexpr std::chrono::milliseconds defaultGrace{15'000};

    explicit FinishingStop(std::stop_token stop, std::chrono::milliseconds grace = defaultGrace);
    ~FinishingStop();
    FinishingStop(const FinishingStop&) = delete;
    FinishingStop& operator=(const FinishingStop&) = delete;

    /// token is the stop to hand the work.
    std::stop_token token() const { return source_.get_token(); }

private:
    std::stop_source source_;
    // Declared last: it uses source_, and is stopped and joined first.
    std::jthread timer_;
};

} // namespace stowlark
