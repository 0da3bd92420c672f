/*
 * Runs SystemNetworkState against a mocked NetworkManager on the session bus. Each property change
 * must show up in the reachable, expensive and constrained path within the wait limit. When the
 * mock appears or stops, the source of reachability must switch from the kernel's routes to
 * NetworkManager and back again.
 */
#include "platform/network/SystemNetworkState.hpp"

#include "platform/network/KernelRoutes.hpp"
#include "tests/support/DBusMock.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

constexpr const char* networkManager = "org.freedesktop.NetworkManager";
constexpr const char* manager = "/org/freedesktop/NetworkManager";

// eventually waits for a change to arrive through the bus; the limit is generous for a
// loaded machine, and a change that arrives returns at once.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Packs the three readings in the same order as NetworkPath, so a whole path can be compared at
// once.
NetworkPath pathOf(const SystemNetworkState& network) {
    return {network.isReachable(), network.isExpensive(), network.isConstrained()};
}

TEST(SystemNetworkStateDBusTest, EachFlipOfMeteredAndConnectivityArrives) {
    test::DBusMock mock("networkmanager", networkManager);
    // The template starts connected with full connectivity and has no Metered property.
    mock.addProperty(manager, networkManager, "Metered", std::uint32_t{1});

    const SystemNetworkState network(test::DBusMock::sessionBusAddress());
    // With Metered set to 1 the starting path is reachable and expensive.
    ASSERT_TRUE(eventually([&] { return pathOf(network) == NetworkPath{true, true, false}; }));

    struct Step {
        const char* label;
        const char* property;
        std::uint32_t value;
        NetworkPath expected;
    } steps[] = {
        {"guessed not metered", "Metered", 4, {true, false, false}},
        {"guessed metered", "Metered", 3, {true, true, false}},
        {"no connectivity", "Connectivity", 1, {false, true, false}},
        {"full connectivity", "Connectivity", 4, {true, true, false}},
        {"not metered", "Metered", 2, {true, false, false}},
        {"a captive portal", "Connectivity", 2, {false, false, false}},
        {"disconnected", "State", 20, {false, false, false}},
        {"connected again", "State", 70, {false, false, false}},
        {"out of the portal", "Connectivity", 4, {true, false, false}},
    };
    // Each step changes one property and keeps the earlier ones. So after "disconnected" and
    // "connected again" the connectivity is still portal (2), and reachability only returns with
    // "out of the portal".
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        mock.setProperty(manager, networkManager, step.property, step.value);
        EXPECT_TRUE(eventually([&] { return pathOf(network) == step.expected; }));
    }
}

TEST(SystemNetworkStateDBusTest, NetworkManagerTakesOverWhileItRunsAndTheKernelAfterwards) {
    // Read before the mock exists, so it is the kernel's own answer, with true when the kernel
    // cannot be asked.
    const bool kernel = KernelRoutes::hasUsableDefaultRoute().value_or(true);
    const SystemNetworkState network(test::DBusMock::sessionBusAddress());
    EXPECT_TRUE(eventually([&] { return network.isReachable() == kernel; }));

    test::DBusMock mock("networkmanager", networkManager);
    // A state that disagrees with the kernel shows whose word counts.
    mock.setProperty(manager, networkManager, "State", std::uint32_t{kernel ? 20u : 70u});
    EXPECT_TRUE(eventually([&] { return network.isReachable() == !kernel; }));

    // Once the mock is gone from the bus, the kernel's answer must come back.
    mock.stop();
    EXPECT_TRUE(eventually([&] { return network.isReachable() == kernel; }));
}

} // namespace
} // namespace stowlark
