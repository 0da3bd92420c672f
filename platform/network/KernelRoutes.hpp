#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace stowlark {

/// KernelRoutes answers from the kernel's routing tables, over rtnetlink, whether there is a
/// usable default route: the computer's reachability where NetworkManager does not run.
struct KernelRoutes {
    KernelRoutes() = delete;

    /// hasUsableDefaultRoute asks the kernel for its routes (IPv4 and IPv6, every table);
    /// none when the kernel could not be asked.
    static std::optional<bool> hasUsableDefaultRoute();

    /// containsUsableDefaultRoute reads the messages of a route dump: true when one is a
    /// default unicast route whose link is up. Unreachable, blackhole and prohibit defaults
    /// do not count.
    static bool containsUsableDefaultRoute(std::span<const std::byte> messages);
};

/// RouteEvents is a netlink socket that becomes readable when a route or a link changes.
class RouteEvents {
public:
    /// RouteEvents opens the socket; fileDescriptor() is -1 when that fails.
    RouteEvents();
    ~RouteEvents();
    RouteEvents(const RouteEvents&) = delete;
    RouteEvents& operator=(const RouteEvents&) = delete;

    int fileDescriptor() const { return descriptor_; }

    /// drain reads every waiting event; what changed is learnt by asking again.
    void drain();

private:
    int descriptor_ = -1;
};

} // namespace stowlark
