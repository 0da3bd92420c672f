/*
 * Turns NetworkManager's numeric State, Connectivity and Metered properties into a NetworkPath,
 * where an absent or unknown value never makes the path unreachable or expensive.
 */
#include "platform/network/NetworkManagerPath.hpp"

namespace stowlark {

namespace {

// NetworkManager's numbers, as its D-Bus interface documents them.
constexpr std::uint32_t stateUnknown = 0;
constexpr std::uint32_t stateConnectedSite = 60;
constexpr std::uint32_t connectivityNone = 1;
constexpr std::uint32_t connectivityPortal = 2;
constexpr std::uint32_t meteredYes = 1;
constexpr std::uint32_t meteredGuessYes = 3;

bool isReachable(const NetworkManagerReport& report) {
    // State 50 is below 60 and makes the path unreachable, while 0, 70 or a missing state pass on
    // to the connectivity test.
    if (report.state && *report.state != stateUnknown && *report.state < stateConnectedSite) {
        return false;
    }
    return !(report.connectivity && (*report.connectivity == connectivityNone ||
                                     *report.connectivity == connectivityPortal));
}

} // namespace

NetworkPath networkPathFromNetworkManager(const NetworkManagerReport& report) {
    const bool metered =
        report.metered && (*report.metered == meteredYes || *report.metered == meteredGuessYes);
    // Constrained is always false here.
    return NetworkPath{isReachable(report), metered, false};
}

} // namespace stowlark
