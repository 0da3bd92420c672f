#pragma once

namespace stowlark {

/// NetworkStateProviding is what the system knows of the current network path, asked by the
/// scheduler and the verification service before they reach a networked destination;
/// implementations are safe to read from any thread.
class NetworkStateProviding {
public:
    virtual ~NetworkStateProviding() = default;

    /// isReachable is true while the current network path is usable.
    virtual bool isReachable() const = 0;

    /// isExpensive is true while the path is metered.
    virtual bool isExpensive() const = 0;

    /// isConstrained is true while the path is in a low-data mode.
    virtual bool isConstrained() const = 0;
};

/// NetworkPath is what is known of the network path at one moment.
struct NetworkPath {
    bool isReachable = true;
    bool isExpensive = false;
    bool isConstrained = false;

    bool operator==(const NetworkPath&) const = default;
};

} // namespace stowlark
