/*
 * Tests the static text functions of ProgressFormatter with tables of inputs and expected strings:
 * time remaining, percentage, byte counts in an English and a German locale, and throughput. Each
 * row runs under SCOPED_TRACE, so a failure names its input.
 */
#include "orchestration/progress/ProgressFormatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {
namespace {

// Used for both signs, to check non-finite input beside NaN.
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(ProgressFormatterTest, TimeRemainingIsAPhraseForEachRange) {
    struct Case {
        std::optional<double> seconds;
        std::string text;
    };
    // Absent, zero, negative or non-finite input gives an empty string. Under 60 s is less than a
    // minute, and up to 89.9 s is one minute. From there minutes round half up (90 → 2, 150 → 3)
    // until 3599 → 60. An hour covers 3600–7199, then hours round (9000 = 2.5 h → 3). From 86400
    // on it is more than a day.
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {0, ""},
        {-5, ""},
        {std::nan(""), ""},
        {infinity, ""},
        {-infinity, ""},
        {0.4, "less than a minute left"},
        {59, "less than a minute left"},
        {60, "about a minute left"},
        {89.9, "about a minute left"},
        {90, "about 2 minutes left"},
        {149.9, "about 2 minutes left"},
        {150, "about 3 minutes left"},
        {3599, "about 60 minutes left"},
        {3600, "about an hour left"},
        {7199, "about an hour left"},
        {7200, "about 2 hours left"},
        {9000, "about 3 hours left"},
        {86399, "about 24 hours left"},
        {86400, "more than a day left"},
        {1e300, "more than a day left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : "absent");
        EXPECT_EQ(ProgressFormatter::timeRemaining(c.seconds), c.text);
    }
}

// Across the whole range the phrase never counts zero, one in the plural, or a negative.
TEST(ProgressFormatterTest, TimeRemainingNeverSaysZeroOrOneInThePlural) {
    // Growing by 1 % per step samples about 1,700 values between 0.01 s and 200,000 s, crossing
    // every range boundary.
    for (double seconds = 0.01; seconds < 200000; seconds *= 1.01) {
        const auto text = ProgressFormatter::timeRemaining(seconds);
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("about 0"), std::string::npos) << text;
        // The trailing space catches "about 1 minutes" while still allowing "about 10".
        EXPECT_EQ(text.find("about 1 "), std::string::npos) << text;
        EXPECT_EQ(text.find('-'), std::string::npos) << text;
    }
}

TEST(ProgressFormatterTest, PercentageRoundsHalvesAwayFromZero) {
    struct Case {
        double fraction;
        std::string text;
    };
    // 0.125 → 12.5 → 13 shows the half rounding up, and 0.995 reaches 100%. Negative, NaN and
    // infinite fractions all give "0%".
    const std::vector<Case> cases = {
        {0, "0%"},    {0.125, "13%"}, {0.994, "99%"},       {0.995, "100%"},  {1, "100%"},
        {0.5, "50%"}, {-0.001, "0%"}, {std::nan(""), "0%"}, {infinity, "0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(ProgressFormatter::percentage(c.fraction), c.text);
    }
}

TEST(ProgressFormatterTest, BytesUseDecimalUnitsFromKilobytesToTerabytes) {
    struct Case {
        std::int64_t count;
        std::string english;
        std::string german;
    };
    // Units are powers of 1000 with no byte unit: 1 byte is already 1 KB. Fewer decimals are shown
    // as the value grows (12.3 MB, 1.5 GB, 1.23 TB). The German locale swaps the decimal and
    // grouping separators. Negatives round away from zero (-12 → -1 KB).
    const std::vector<Case> cases = {
        {0, "0 KB", "0 KB"},
        {1, "1 KB", "1 KB"},
        {999, "1 KB", "1 KB"},
        {1499, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {999499, "999 KB", "999 KB"},
        // 999.5 KB rounds to 1,000 KB, which is written in the next unit.
        {999500, "1 MB", "1 MB"},
        {5000000, "5 MB", "5 MB"},
        {12345678, "12.3 MB", "12,3 MB"},
        {1500000000, "1.5 GB", "1,5 GB"},
        {1234567890123, "1.23 TB", "1,23 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372.04 TB", "9.223.372,04 TB"},
        {-1500, "-2 KB", "-2 KB"},
        {-12, "-1 KB", "-1 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ProgressFormatter::bytes(c.count, "en_US"), c.english);
        EXPECT_EQ(ProgressFormatter::bytes(c.count, "de_DE"), c.german);
    }
}

TEST(ProgressFormatterTest, ThroughputIsWholeBytesPerSecondOrADash) {
    struct Case {
        double bytesPerSecond;
        std::string text;
    };
    // Zero, negative or NaN rates give an em dash. 1499.99 → 1 KB/s shows the rate cut to whole
    // bytes. 1e30 and infinity come out as the largest 64-bit count.
    const std::vector<Case> cases = {
        {0, "\u2014"},
        {-5, "\u2014"},
        {std::nan(""), "\u2014"},
        {-infinity, "\u2014"},
        {1499.99, "1 KB/s"},
        {12345678.9, "12.3 MB/s"},
        {1e30, "9,223,372.04 TB/s"},
        {infinity, "9,223,372.04 TB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        EXPECT_EQ(ProgressFormatter::throughput(c.bytesPerSecond, "en_US"), c.text);
    }
}

} // namespace
} // namespace stowlark
