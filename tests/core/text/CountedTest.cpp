#include "core/text/Counted.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(CountedTest, TheNounAndVerbAgreeWithTheirNumber) {
    struct Case {
        std::int64_t count;
        const char* one;
        const char* many;
        const char* expected;
        const char* verb;
    } cases[] = {
        {0, "file", "", "0 files", "were"},
        {1, "file", "", "1 file", "was"},
        {2, "file", "", "2 files", "were"},
        {-1, "day", "", "-1 days", "were"},
        {2000000, "item", "", "2000000 items", "were"},
        {1, "stored data file", "", "1 stored data file", "was"},
        {1, "copy", "copies", "1 copy", "was"},
        {3, "copy", "copies", "3 copies", "were"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(counted(c.count, c.one, c.many), c.expected);
        EXPECT_STREQ(wasOrWere(c.count), c.verb);
        EXPECT_STREQ(isOrAre(c.count), c.count == 1 ? "is" : "are");
    }
}

} // namespace
} // namespace stowlark
