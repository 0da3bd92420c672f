/*
 * Tests that low-power mode follows the power profiles daemon's ActiveProfile. The mocked daemon
 * is started, changed and stopped while one SystemPowerState stays alive.
 */
#include "platform/power/SystemPowerState.hpp"

#include "tests/support/DBusMock.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(SystemPowerStateDBusTest, LowPowerModeIsThePowerSaverProfileReadAnew) {
    const auto bus = test::DBusMock::sessionBusAddress();
    const SystemPowerState power("/nonexistent/power_supply", bus);
    // No daemon is on the bus yet, so low-power mode is off.
    EXPECT_FALSE(power.isLowPowerMode());

    test::DBusMock daemon("power_profiles_daemon", "net.hadess.PowerProfiles");
    EXPECT_FALSE(power.isLowPowerMode());
    // The property is checked right after each change without waiting, so each call must read the
    // profile anew rather than use a cached value.
    for (const char* profile : {"power-saver", "performance", "power-saver"}) {
        SCOPED_TRACE(profile);
        daemon.setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile",
                           std::string(profile));
        EXPECT_EQ(power.isLowPowerMode(), std::string(profile) == "power-saver");
    }

    daemon.stop();
    // With the daemon stopped, low-power mode falls back to off.
    EXPECT_FALSE(power.isLowPowerMode());
}

} // namespace
} // namespace stowlark
