#pragma once

#include "core/system/Atomic.hpp"
#include "platform/network/NetworkStateProviding.hpp"

#include <memory>
#include <string>

namespace stowlark {

/// SystemNetworkState watches the computer's network path for as long as it lives, on a
/// monitor thread of its own: through NetworkManager over D-Bus where it runs (its state,
/// connectivity and metered flag), else through the kernel's default routes. Changes arrive
/// as signals and netlink events, never by polling. Until the first report it answers
/// reachable, not expensive, not constrained. Readable from any thread.
class SystemNetworkState final : public NetworkStateProviding {
public:
    /// SystemNetworkState starts watching before it returns, looking for NetworkManager on
    /// the D-Bus at `busAddress` (empty: the system bus).
    explicit SystemNetworkState(std::string busAddress = {});
    ~SystemNetworkState() override;
    SystemNetworkState(const SystemNetworkState&) = delete;
    SystemNetworkState& operator=(const SystemNetworkState&) = delete;

    bool isReachable() const override;
    bool isExpensive() const override;
    bool isConstrained() const override;

private:
    class Monitor;

    /// state holds the latest path; the three facts change together, in one locked step.
    mutable Atomic<NetworkPath> state_;
    std::unique_ptr<Monitor> monitor_;
};

} // namespace stowlark
