#pragma once

#include "platform/power/PowerStateProviding.hpp"

namespace stowlark {

/// StubPowerState answers with the values it was given or set later, for tests and previews.
/// It is a plain value: a caller that changes it while another thread reads it must provide
/// its own exclusion.
class StubPowerState final : public PowerStateProviding {
public:
    StubPowerState(std::optional<double> batteryFraction, bool isPluggedIn, bool isLowPowerMode)
        : batteryFraction_(batteryFraction), isPluggedIn_(isPluggedIn),
          isLowPowerMode_(isLowPowerMode) {}

    std::optional<double> batteryFraction() const override { return batteryFraction_; }
    bool isPluggedIn() const override { return isPluggedIn_; }
    bool isLowPowerMode() const override { return isLowPowerMode_; }

    void setBatteryFraction(std::optional<double> fraction) { batteryFraction_ = fraction; }
    void setPluggedIn(bool pluggedIn) { isPluggedIn_ = pluggedIn; }
    void setLowPowerMode(bool lowPowerMode) { isLowPowerMode_ = lowPowerMode; }

private:
    std::optional<double> batteryFraction_;
    bool isPluggedIn_;
    bool isLowPowerMode_;
};

} // namespace stowlark
