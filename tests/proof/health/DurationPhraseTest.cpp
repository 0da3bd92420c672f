/*
 * Pins how durationPhrase turns a count of seconds into words. Each value picks a unit by range
 * and truncates to it, and negative, NaN and infinite input still give a phrase.
 */
#include "proof/health/DurationPhrase.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// The pairs sit at each unit's edges. 119 s is still a moment while 120 s is 2 minutes, and 7199 s
// truncates to 1 hour rather than rounding up to 2.
TEST(DurationPhraseTest, TruncatesToTheLargestUnitOfItsRange) {
    struct Case {
        double seconds;
        const char* phrase;
    } cases[] = {
        {-3600, "a moment"},
        {0, "a moment"},
        {119, "a moment"},
        {120, "2 minutes"},
        {3599, "59 minutes"},
        {3600, "1 hour"},
        {7199, "1 hour"},
        {7200, "2 hours"},
        {86399, "23 hours"},
        {86400, "1 day"},
        {172800, "2 days"},
        {1209599, "13 days"},
        {1209600, "2 weeks"},
        {5183999, "8 weeks"},
        {5184000, "2 months"},
        {NAN, "a moment"},
        {INFINITY, "23148148148148 months"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationPhrase(c.seconds), c.phrase);
    }
}

} // namespace
} // namespace stowlark
