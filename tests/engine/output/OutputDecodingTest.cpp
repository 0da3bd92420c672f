/*
 * Checks that decodeOutputText keeps valid UTF-8 of one to four bytes as it is, while input with a
 * stray, cut, overlong, surrogate or out-of-range sequence comes back with each such byte turned
 * into the Latin-1 character of the same value, written as UTF-8.
 */
#include "engine/output/OutputDecoding.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(OutputDecodingTest, KeepsValidUtf8AndReadsEverythingElseAsLatin1) {
    const struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ASCII", "plain\n", "plain\n"},
        {"two, three and four bytes", "\u00e9\u20ac\U0001F600", "\u00e9\u20ac\U0001F600"},
        {"lone continuation byte", "a\xa9", "a\u00a9"},
        {"cut character", "\xc3", "\u00c3"},
        {"overlong slash", "\xc0\xaf", "\u00c0\u00af"},
        {"surrogate", "\xed\xa0\x80", "\u00ed\u00a0\u0080"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\u00f4\u0090\u0080\u0080"},
    };
    for (const auto& c : cases) {
        // The label names the failing case in the test output.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decodeOutputText(c.bytes), c.text);
    }
}

} // namespace
} // namespace stowlark
