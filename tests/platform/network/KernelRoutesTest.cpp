/*
 * Tests KernelRoutes by feeding containsUsableDefaultRoute hand-built netlink route dumps. The
 * Dump helper turns Route values into RTM_NEWROUTE messages and closes them with NLMSG_DONE. The
 * tests check which routes count as a usable default, and that reading stops at the end marker or
 * at a message whose length cannot be trusted. The last test only asks the running kernel.
 */
#include "platform/network/KernelRoutes.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <vector>

namespace stowlark {
namespace {

// The fields are copied straight into rtmsg. The defaults make an IPv4 unicast route with prefix
// length 0, that is a usable default, so `{}` alone is one.
struct Route {
    unsigned char family = AF_INET;
    unsigned char prefixLength = 0;
    unsigned char type = RTN_UNICAST;
    unsigned flags = 0;
};

// Dump builds the bytes of a route dump as the kernel sends them: route messages, each
// padded to netlink's alignment, then the end-of-dump message.
class Dump {
public:
    Dump& add(const Route& route) {
        rtmsg message{};
        message.rtm_family = route.family;
        message.rtm_dst_len = route.prefixLength;
        message.rtm_table = RT_TABLE_MAIN;
        message.rtm_type = route.type;
        message.rtm_flags = route.flags;
        append(RTM_NEWROUTE, &message, sizeof message);
        return *this;
    }
    Dump& done() {
        const int status = 0;
        append(NLMSG_DONE, &status, sizeof status);
        return *this;
    }
    std::vector<std::byte> bytes;

private:
    // nlmsg_len is NLMSG_LENGTH(size), the header plus the unpadded payload, while the buffer
    // grows by NLMSG_SPACE(size), the aligned length, so the next message starts aligned; resize
    // zero-fills any padding. For a 12-byte rtmsg both are 16 + 12 = 28; for the 4-byte done
    // status both are 20.
    void append(std::uint16_t type, const void* payload, std::size_t size) {
        nlmsghdr header{};
        header.nlmsg_len = NLMSG_LENGTH(size);
        header.nlmsg_type = type;
        header.nlmsg_flags = NLM_F_MULTI;
        const auto at = bytes.size();
        bytes.resize(at + NLMSG_SPACE(size));
        std::memcpy(bytes.data() + at, &header, sizeof header);
        std::memcpy(bytes.data() + at + NLMSG_HDRLEN, payload, size);
    }
};

TEST(KernelRoutesTest, OnlyAUsableDefaultUnicastRouteCounts) {
    // A /24 route is unicast but not a default, since only prefix length 0 counts as default.
    const Route lan{AF_INET, 24};
    struct Case {
        const char* label;
        std::vector<Route> routes;
        bool expected;
    } cases[] = {
        {"an IPv4 default", {lan, {}}, true},
        {"an IPv6 default", {{AF_INET6, 64}, {AF_INET6, 0}}, true},
        {"only a local network", {lan}, false},
        {"no routes", {}, false},
        {"an unreachable default", {{AF_INET6, 0, RTN_UNREACHABLE}}, false},
        {"a blackhole default", {{AF_INET, 0, RTN_BLACKHOLE}}, false},
        {"a default over a link without carrier",
         {{AF_INET, 0, RTN_UNICAST, RTNH_F_LINKDOWN}},
         false},
        {"a default over a dead next hop", {{AF_INET, 0, RTN_UNICAST, RTNH_F_DEAD}}, false},
        {"a default of another family", {{AF_BRIDGE, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Dump dump;
        for (const auto& route : c.routes) {
            dump.add(route);
        }
        dump.done();
        EXPECT_EQ(KernelRoutes::containsUsableDefaultRoute(dump.bytes), c.expected);
    }
}

TEST(KernelRoutesTest, ReadingStopsAtTheDumpsEndAndAtADamagedMessage) {
    Dump afterEnd;
    // The default route comes after NLMSG_DONE, so finding nothing shows that reading stopped at
    // the end marker.
    afterEnd.done().add({});
    EXPECT_FALSE(KernelRoutes::containsUsableDefaultRoute(afterEnd.bytes));

    Dump truncated;
    truncated.add({});
    // The header still claims 28 bytes but only 24 remain, so the message is damaged and its route
    // must not count.
    truncated.bytes.resize(truncated.bytes.size() - 4);
    EXPECT_FALSE(KernelRoutes::containsUsableDefaultRoute(truncated.bytes));

    Dump overlong;
    overlong.add({});
    // nlmsg_len is the header's first field, so this overwrites it with 1 MiB, far past the end of
    // the buffer.
    const std::uint32_t tooLong = 1 << 20;
    std::memcpy(overlong.bytes.data(), &tooLong, sizeof tooLong);
    EXPECT_FALSE(KernelRoutes::containsUsableDefaultRoute(overlong.bytes));
}

TEST(KernelRoutesTest, TheKernelAnswers) {
    // Only that an answer came back is checked, since the machine's own routes decide its value.
    EXPECT_TRUE(KernelRoutes::hasUsableDefaultRoute().has_value());
}

} // namespace
} // namespace stowlark
