/*
 * Checks that formatResticDuration first rounds to whole seconds, then writes whole hours, else
 * whole minutes, else seconds. For example, 3599.6 rounds to 3600 and gives 1h, 59.5 rounds to 60
 * and gives 1m, while 90 stays 90s. Zero, negatives and NaN give 0s, and infinity and values that
 * overflow clamp to the largest 64-bit integer.
 */
#include "engine/command/ResticDuration.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace stowlark {
namespace {

TEST(ResticDurationTest, WholeHoursThenWholeMinutesThenSeconds) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {3600, "1h"},
        {7200, "2h"},
        {86400, "24h"},
        {5400, "90m"},
        {60, "1m"},
        {90, "90s"},
        {59, "59s"},
        {0, "0s"},
        {3599.6, "1h"},
        {3540, "59m"},
        {61, "61s"},
        {59.5, "1m"},
        {59.49, "59s"},
        {-0.5, "0s"},
        {-10, "0s"},
        {std::numeric_limits<double>::quiet_NaN(), "0s"},
        {-inf, "0s"},
        {inf, "9223372036854775807s"},
        {1e300, "9223372036854775807s"},
        {0x1p62, "4611686018427387904s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatResticDuration(c.seconds), c.text);
    }
}

} // namespace
} // namespace stowlark
