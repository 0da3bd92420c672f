#pragma once

#include "platform/network/NetworkStateProviding.hpp"

#include <cstdint>
#include <optional>

namespace stowlark {

/// NetworkManagerReport holds the properties NetworkManager publishes about the whole
/// computer, as its numbers: State (NMState), Connectivity (NMConnectivityState) and Metered
/// (NMMetered); each is absent when NetworkManager did not report it.
struct NetworkManagerReport {
    std::optional<std::uint32_t> state;
    std::optional<std::uint32_t> connectivity;
    std::optional<std::uint32_t> metered;
};

/// networkPathFromNetworkManager reads a report as a network path. The path is usable once
/// NetworkManager has a default route (state "connected to a site" or better) unless its
/// connectivity check found no connection or a captive portal; an unknown state or
/// connectivity does not hold a backup back. The path is expensive when it is metered for
/// sure or by NetworkManager's guess. Linux has no low-data mode: never constrained.
NetworkPath networkPathFromNetworkManager(const NetworkManagerReport& report);

} // namespace stowlark
