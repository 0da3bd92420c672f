#pragma once

#include "platform/power/PowerStateProviding.hpp"

#include <filesystem>
#include <string>

namespace stowlark {

/// SystemPowerState reads the power supply from the kernel's power-supply folder and the
/// low-power mode from power-profiles-daemon, anew at every reading: nothing is cached.
/// Missing figures count as external power and an unknown charge, so that a backup is never
/// held back for want of them.
class SystemPowerState final : public PowerStateProviding {
public:
    /// SystemPowerState reads the supplies under `supplies` and asks power-profiles-daemon on
    /// the D-Bus at `busAddress` (empty: the system bus).
    explicit SystemPowerState(std::filesystem::path supplies = "/sys/class/power_supply",
                              std::string busAddress = {});

    /// batteryFraction is the charge of the computer's own batteries (peripherals such as a
    /// mouse are left out): energy, else charge, now over full, else the kernel's percentage.
    /// Several batteries are added up when they report the same kind of figures.
    std::optional<double> batteryFraction() const override;

    /// isPluggedIn is true when there is no battery, when a mains supply is online, or, where
    /// no mains supply reports, unless a battery is discharging.
    bool isPluggedIn() const override;

    /// isLowPowerMode is true while power-profiles-daemon's active profile is "power-saver";
    /// false where the daemon does not run.
    bool isLowPowerMode() const override;

private:
    std::filesystem::path supplies_;
    std::string busAddress_;
};

} // namespace stowlark
