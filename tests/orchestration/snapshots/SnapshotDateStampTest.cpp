#include "orchestration/snapshots/SnapshotDateStamp.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace stowlark {
namespace {

TEST(SnapshotDateStampTest, KnowsADateStampByItsFourGroupsOfDigits) {
    const struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"2025-03-14-093015", true},
        {"2025--03-14-093015", true},
        {"2025-3-14-093015", false},
        {"2025-03-14-0930", false},
        {"2025-03-14-09301a", false},
        {"2025-03-14-093015-1", false},
        {"Snapshot dates for all disks:", false},
        {"../../2025-03-14-093015", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isSnapshotDateStamp(c.text), c.expected);
    }
}

TEST(SnapshotDateStampTest, WritesTheLocalTimeAsADateStamp) {
    const char* previous = std::getenv("TZ");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    // A POSIX zone one hour east of UTC, needing no time-zone database.
    ::setenv("TZ", "XYZ-1", 1);
    ::tzset();
    // 2025-03-14T09:30:15Z.
    const auto stamp = snapshotDateStamp(dateFromUnixSeconds(1741944615.75));
    saved ? ::setenv("TZ", saved->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(stamp, "2025-03-14-103015");
}

} // namespace
} // namespace stowlark
