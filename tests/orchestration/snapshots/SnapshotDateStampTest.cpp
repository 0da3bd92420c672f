/*
 * Checks the date-stamp helpers that snapshot names are built and parsed with. isSnapshotDateStamp
 * must accept only a whole stamp. readSnapshotDate must pull the first stamp out of a tool's
 * output, or throw SnapshotError::couldNotParseDate with the raw output. snapshotDateStamp must
 * write a time in the local zone, dropping fractions of a second.
 */
#include "orchestration/snapshots/SnapshotDateStamp.hpp"

#include "orchestration/snapshots/SnapshotError.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace stowlark {
namespace {

// The string must be a stamp and nothing else: a path prefix, a suffix, a short group or a letter
// each reject it.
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

// The first stamp is taken wherever it sits, even between other digits: "12025-03-14-0930159"
// still yields "2025-03-14-093015".
TEST(SnapshotDateStampTest, ReadsTheFirstDateStampInAToolsOutput) {
    const struct Case {
        const char* output;
        const char* expected;
    } cases[] = {
        {"2025-03-14-093015", "2025-03-14-093015"},
        {"Create a readonly snapshot of '/home' in '/snapshots/2025-03-14-093015'\n",
         "2025-03-14-093015"},
        {"2025-03-14-093015 and 2025-03-15-000000", "2025-03-14-093015"},
        {"12025-03-14-0930159", "2025-03-14-093015"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(readSnapshotDate(c.output), c.expected);
    }
}

// Each output without a readable stamp must throw, and the error must carry the full output both
// in its value and in its description text.
TEST(SnapshotDateStampTest, AnOutputWithoutADateStampCannotBeRead) {
    for (const char* output : {"", "Snapshot created.\n", "2025-03-14-09301", "2025-3-14-093015"}) {
        SCOPED_TRACE(output);
        try {
            (void)readSnapshotDate(output);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "read a date stamp";
        } catch (const SnapshotError& error) {
            EXPECT_EQ(error, SnapshotError::couldNotParseDate(output));
            EXPECT_EQ(error.description(),
                      std::string("could not read the snapshot date from: ") + output);
        }
    }
}

TEST(SnapshotDateStampTest, WritesTheLocalTimeAsADateStamp) {
    // TZ is saved so it can be restored before the assertion, so a failing expectation still
    // leaves the zone as it was.
    const char* previous = std::getenv("TZ");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    // A POSIX zone one hour east of UTC, needing no time-zone database.
    ::setenv("TZ", "XYZ-1", 1);
    ::tzset();
    // 2025-03-14T09:30:15Z.
    const auto stamp = snapshotDateStamp(dateFromUnixSeconds(1741944615.75));
    // If TZ was unset before, it is unset again rather than set to an empty value.
    saved ? ::setenv("TZ", saved->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(stamp, "2025-03-14-103015");
}

} // namespace
} // namespace stowlark
