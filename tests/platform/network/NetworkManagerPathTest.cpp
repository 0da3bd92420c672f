/*
 * Checks networkPathFromNetworkManager against a table of NetworkManager reports, each a state, a
 * connectivity and a metered value (the latter two optional), and the reachable, expensive and
 * constrained path each should give.
 */
#include "platform/network/NetworkManagerPath.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// NetworkManager's numbers: states 0 unknown, 10 asleep, 20 disconnected, 40 connecting,
// 50 connected (local only), 60 connected (site), 70 connected (global); connectivity
// 0 unknown, 1 none, 2 portal, 3 limited, 4 full; metered 0 unknown, 1 yes, 2 no,
// 3 guess yes, 4 guess no.
TEST(NetworkManagerPathTest, StateAndConnectivityDecideReachabilityMeteredDecidesCost) {
    struct Case {
        const char* label;
        NetworkManagerReport report;
        NetworkPath expected;
    } cases[] = {
        {"connected globally", {70, 4, 2}, {true, false, false}},
        {"connected to a site with limited connectivity",
         {60, 3, std::nullopt},
         {true, false, false}},
        {"connected locally only", {50, 4, 2}, {false, false, false}},
        {"connecting", {40, 0, 0}, {false, false, false}},
        {"disconnected", {20, 1, 0}, {false, false, false}},
        {"asleep", {10, 1, 0}, {false, false, false}},
        {"no connectivity", {70, 1, 2}, {false, false, false}},
        {"a captive portal", {70, 2, 2}, {false, false, false}},
        {"unknown state and connectivity", {0, 0, 0}, {true, false, false}},
        {"no connectivity property", {70, std::nullopt, std::nullopt}, {true, false, false}},
        {"metered", {70, 4, 1}, {true, true, false}},
        {"guessed metered", {70, 4, 3}, {true, true, false}},
        {"guessed not metered", {70, 4, 4}, {true, false, false}},
        {"unreachable keeps the metered flag", {20, 1, 1}, {false, true, false}},
    };
    // By the table, reachable needs a state of 60, 70 or unknown 0, and a connectivity that is not
    // none (1) or portal (2). A missing connectivity counts like unknown. Expensive is metered 1
    // or 3, whatever the reachability, and constrained is false in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(networkPathFromNetworkManager(c.report), c.expected);
    }
}

} // namespace
} // namespace stowlark
