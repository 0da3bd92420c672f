/*
 * Tests SystemPowerState on fake power supply folders written into a temporary folder, with a
 * daemon bus address that leads nowhere. Each case plants supply attribute files and then checks
 * whether the machine counts as plugged in and what battery fraction it reports.
 */
#include "platform/power/SystemPowerState.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <map>

namespace stowlark {
namespace {

// Supplies maps a supply's folder name to its attribute files, as the kernel lays them out
// under /sys/class/power_supply.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

// Each value gets a trailing newline, as the kernel's attribute files have.
void plant(const test::TemporaryFolder& folder, const Supplies& supplies) {
    for (const auto& [name, attributes] : supplies) {
        for (const auto& [attribute, value] : attributes) {
            test::writeFile(folder / name / attribute, value + "\n");
        }
    }
}

const std::map<std::string, std::string> acOnline{{"type", "Mains"}, {"online", "1"}};
const std::map<std::string, std::string> acOffline{{"type", "Mains"}, {"online", "0"}};

TEST(SystemPowerStateTest, ReadsExternalPowerAndChargeFromTheSupplyFolder) {
    // From the table: with no battery the machine is plugged in and has no fraction. Energy or
    // charge now over full gives the fraction, for example 30 / 40 = 0.75. Otherwise capacity /
    // 100 is used, for example 19 gives 0.19. A full of 0 gives no fraction even when a capacity
    // is there, and the value is not clamped.
    struct Case {
        const char* label;
        Supplies supplies;
        bool pluggedIn;
        std::optional<double> fraction;
    } cases[] = {
        {"a desktop without supplies", {}, true, std::nullopt},
        {"a desktop with only a mains supply", {{"AC", acOffline}}, true, std::nullopt},
        {"energy now over full",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "55"}, {"energy_full", "110"}}}},
         false,
         0.5},
        {"charge now over full",
         {{"AC", acOnline},
          {"BAT0", {{"type", "Battery"}, {"charge_now", "30"}, {"charge_full", "40"}}}},
         true,
         0.75},
        {"the kernel's percentage when there are no figures",
         {{"AC", acOffline}, {"BAT0", {{"type", "Battery"}, {"capacity", "19"}}}},
         false,
         0.19},
        {"unreadable figures fall back to the percentage",
         {{"AC", acOffline},
          {"BAT0",
           {{"type", "Battery"},
            {"energy_now", "n/a"},
            {"energy_full", "100"},
            {"capacity", "57"}}}},
         false,
         0.57},
        {"a full capacity of 0 gives no charge",
         {{"AC", acOffline},
          {"BAT0",
           {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "0"}, {"capacity", "10"}}}},
         false,
         std::nullopt},
        {"the charge is not clamped",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "120"}, {"energy_full", "100"}}}},
         false,
         1.2},
        {"a mouse's battery is not the computer's",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}},
         true,
         std::nullopt},
        {"an empty battery bay is left out",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "80"}}}},
         false,
         0.8},
        {"two batteries are added up",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "50"}}},
          {"BAT1", {{"type", "Battery"}, {"energy_now", "40"}, {"energy_full", "50"}}}},
         false,
         0.5},
        {"two batteries with different figures: the first",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "50"}}},
          {"BAT1", {{"type", "Battery"}, {"charge_now", "40"}, {"charge_full", "50"}}}},
         false,
         0.2},
        {"without a mains supply a discharging battery means battery power",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"}}}},
         false,
         0.5},
        {"without a mains supply a charging battery means external power",
         {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}}}},
         true,
         0.5},
        {"a mains supply decides over the battery's status",
         {{"AC", acOnline},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"}}}},
         true,
         0.5},
    };
    // Each case gets a fresh folder, so no supply files carry over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TemporaryFolder folder;
        plant(folder, c.supplies);
        const SystemPowerState power(folder.path(), "unix:path=/nonexistent");
        EXPECT_EQ(power.isPluggedIn(), c.pluggedIn);
        EXPECT_EQ(power.batteryFraction(), c.fraction);
    }
}

TEST(SystemPowerStateTest, AMissingFolderOrDaemonHoldsNothingBack) {
    // Neither the supply folder nor the daemon exists, so each reading falls back to its default.
    const SystemPowerState power("/nonexistent/power_supply", "unix:path=/nonexistent");
    EXPECT_TRUE(power.isPluggedIn());
    EXPECT_EQ(power.batteryFraction(), std::nullopt);
    EXPECT_FALSE(power.isLowPowerMode());
}

} // namespace
} // namespace stowlark
