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

// One file of one is "the file"; every other part keeps its count, and the whole is many.
TEST(CountedTest, APartOfAWholeIsSaidAsAPersonWouldSayIt) {
    struct Case {
        std::int64_t part;
        std::int64_t whole;
        const char* expected;
    } cases[] = {
        {1, 1, "the test file"},
        {0, 1, "0 of 1 test files"},
        {1, 3, "1 of 3 test files"},
        {3, 3, "3 of 3 test files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(countedPart(c.part, c.whole, "test file"), c.expected);
    }
    EXPECT_EQ(countedPart(1, 1, "copy", "copies"), "the copy");
    EXPECT_EQ(countedPart(2, 2, "copy", "copies"), "2 of 2 copies");
    EXPECT_EQ(capitalized("the test file"), "The test file");
    EXPECT_EQ(capitalized("3 of 3 test files"), "3 of 3 test files");
    EXPECT_EQ(capitalized("“Travel disk”"), "“Travel disk”");
    EXPECT_EQ(capitalized(""), "");
}

} // namespace
} // namespace stowlark
