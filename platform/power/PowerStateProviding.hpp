#pragma once

#include <optional>

namespace stowlark {

/// PowerStateProviding is what the system knows of the computer's power supply, asked by the
/// scheduler before a backup; implementations are safe to read from any thread.
class PowerStateProviding {
public:
    virtual ~PowerStateProviding() = default;

    /// batteryFraction is the battery's charge as a fraction of its full capacity; none when
    /// unknown (no battery, or no usable figures).
    virtual std::optional<double> batteryFraction() const = 0;

    /// isPluggedIn is true while the computer draws external power.
    virtual bool isPluggedIn() const = 0;

    /// isLowPowerMode is true while the system saves power at the cost of speed.
    virtual bool isLowPowerMode() const = 0;
};

} // namespace stowlark
