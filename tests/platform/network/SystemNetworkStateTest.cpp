/*
 * Runs SystemNetworkState against a bus address that leads nowhere, so only the kernel's routes
 * can decide reachability. It also checks that a probe destroyed right after construction still
 * shuts its monitor thread down.
 */
#include "platform/network/SystemNetworkState.hpp"

#include "platform/network/KernelRoutes.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// A socket path that does not exist, so NetworkManager can never be reached.
const std::string noBus = "unix:path=/nonexistent/bus";

TEST(SystemNetworkStateTest, WithoutNetworkManagerTheKernelsDefaultRoutesDecide) {
    // If the kernel cannot be asked, the expected reachability falls back to true.
    const bool expected = KernelRoutes::hasUsableDefaultRoute().value_or(true);
    const SystemNetworkState network(noBus);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The monitor thread fills in reachability after construction, so this polls for up to 30
    // seconds instead of reading once.
    while (network.isReachable() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(network.isReachable(), expected);
    EXPECT_FALSE(network.isExpensive());
    EXPECT_FALSE(network.isConstrained());
}

TEST(SystemNetworkStateTest, ReleasingAtOnceStopsTheMonitor) {
    // A probe released before its monitor thread has started its loop must still stop it.
    for (int i = 0; i < 20; ++i) {
        const SystemNetworkState network(noBus);
        EXPECT_FALSE(network.isConstrained());
    }
}

} // namespace
} // namespace stowlark
