/*
 * Asks the kernel over rtnetlink for a dump of every route and looks for a usable default route.
 * It also opens a second, non-blocking socket that is subscribed to link and route changes.
 * readDumpBatch walks one received buffer message by message and reports whether the dump goes on,
 * has ended or has failed. hasUsableDefaultRoute keeps readDumpBatch's found flag across all the
 * batches of one dump.
 */
#include "platform/network/KernelRoutes.hpp"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stowlark {

namespace {

// Headers are copied out rather than cast in place, so that a buffer of any alignment reads
// safely.
template <typename T> T readAt(std::span<const std::byte> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A default route has a destination prefix of length zero. Unreachable, blackhole and prohibit
// defaults carry other rtm_type values and fail the unicast test, as does a route flagged dead or
// link-down.
bool isUsableDefaultRoute(const rtmsg& route) {
    return (route.rtm_family == AF_INET || route.rtm_family == AF_INET6) &&
           route.rtm_dst_len == 0 && route.rtm_type == RTN_UNICAST &&
           (route.rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) == 0;
}

// Dump is the outcome of reading one batch of a dump's reply.
enum class Dump { more, done, failed };

// found is only ever set, never cleared, so it gathers results over every batch of one dump. A
// batch that runs out without NLMSG_DONE answers more.
Dump readDumpBatch(std::span<const std::byte> batch, bool& found) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= batch.size()) {
        const auto header = readAt<nlmsghdr>(batch, offset);
        // A length shorter than a header would align to zero or too little and stall the offset,
        // and one past the buffer would read beyond it; either ends the dump as failed.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > batch.size() - offset) {
            return Dump::failed;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            return Dump::done;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            return Dump::failed;
        }
        if (header.nlmsg_type == RTM_NEWROUTE && header.nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg)) &&
            isUsableDefaultRoute(readAt<rtmsg>(batch, offset + NLMSG_HDRLEN))) {
            found = true;
        }
        // Messages start on 4-byte boundaries: a 52-byte message moves the offset by 52, a 54-byte
        // one by 56.
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return Dump::more;
}

class NetlinkSocket {
public:
    explicit NetlinkSocket(int flags, unsigned groups = 0)
        : descriptor_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE)) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        if (descriptor_ >= 0 &&
            ::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~NetlinkSocket() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

} // namespace

// The batch's outcome is ignored, so a default route that comes before an error message or a
// missing NLMSG_DONE still counts.
bool KernelRoutes::containsUsableDefaultRoute(std::span<const std::byte> messages) {
    bool found = false;
    readDumpBatch(messages, found);
    return found;
}

std::optional<bool> KernelRoutes::hasUsableDefaultRoute() {
    NetlinkSocket socket(0);
    if (socket.get() < 0) {
        return std::nullopt;
    }
    // The kernel answers at once; the limit only guards against a reply that never ends.
    const timeval limit{5, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    // NLM_F_DUMP together with family AF_UNSPEC asks for the routes of every family and table,
    // which may arrive over several recv calls.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return std::nullopt;
    }

    std::vector<std::byte> buffer(32768);
    bool found = false;
    for (;;) {
        const ssize_t count = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A zero-length read, the five-second timeout or any other error makes the answer unknown
        // rather than false.
        if (count <= 0) {
            return std::nullopt;
        }
        switch (readDumpBatch({buffer.data(), static_cast<std::size_t>(count)}, found)) {
        case Dump::done:
            return found;
        case Dump::failed:
            return std::nullopt;
        case Dump::more:
            break;
        }
    }
}

RouteEvents::RouteEvents() {
    // The socket is non-blocking so that drain stops when the queue is empty instead of blocking
    // the loop.
    NetlinkSocket socket(SOCK_NONBLOCK, RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    descriptor_ = socket.release();
}

RouteEvents::~RouteEvents() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void RouteEvents::drain() {
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        // ENOBUFS means events were lost while we were away: asking again covers them too.
        if (count > 0 || (count < 0 && (errno == EINTR || errno == ENOBUFS))) {
            continue;
        }
        // Any other error, including EAGAIN once nothing waits, or a zero-length read ends the
        // drain.
        return;
    }
}

} // namespace stowlark
