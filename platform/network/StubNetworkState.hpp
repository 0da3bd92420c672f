#pragma once

#include "platform/network/NetworkStateProviding.hpp"

namespace stowlark {

/// StubNetworkState answers with the values it was given or set later, for tests and
/// previews. It is a plain value: a caller that changes it while another thread reads it must
/// provide its own exclusion.
class StubNetworkState final : public NetworkStateProviding {
public:
    StubNetworkState(bool isReachable, bool isExpensive, bool isConstrained)
        : path_{isReachable, isExpensive, isConstrained} {}

    bool isReachable() const override { return path_.isReachable; }
    bool isExpensive() const override { return path_.isExpensive; }
    bool isConstrained() const override { return path_.isConstrained; }

    void setReachable(bool reachable) { path_.isReachable = reachable; }
    void setExpensive(bool expensive) { path_.isExpensive = expensive; }
    void setConstrained(bool constrained) { path_.isConstrained = constrained; }

private:
    NetworkPath path_;
};

} // namespace stowlark
