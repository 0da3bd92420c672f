/*
 * Checks that CrashFrame::clean cuts each path down to its last name, masks the hex digits after
 * 0x and trims blanks at both ends. Each case goes through both forms of clean, the one that
 * returns a string and the one that writes into buffers the caller supplies, and the two must
 * agree. The buffer form gets a scratch buffer of the line's length and an output buffer of
 * cleanedCapacity bytes.
 */
#include "setup/crash/CrashFrame.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace stowlark {
namespace {

// cleanInPlace runs the handler's form with buffers of exactly the promised sizes, so that
// the sanitizers catch a write beyond them.
std::string cleanInPlace(std::string_view line) {
    // Heap arrays with no slack, so any byte written past the promised size falls outside its
    // allocation.
    auto scratch = std::make_unique<char[]>(line.size());
    auto out = std::make_unique<char[]>(CrashFrame::cleanedCapacity(line.size()));
    return std::string(CrashFrame::clean(line, scratch.get(), out.get()));
}

TEST(CrashFrameTest, CutsPathsMasksAddressesAndTrims) {
    struct Case {
        const char* label;
        std::string line;
        std::string expected;
    } cases[] = {
        {"address masked, trailing spaces trimmed", "4 Thing 0xabc main + 42  ",
         "4 Thing 0x… main + 42"},
        {"path cut to its last component", "/Users/someone/Projects/App/Sources/Thing.src:12",
         "Thing.src:12"},
        {"library path", "at /usr/lib/libz.1.dylib", "at libz.1.dylib"},
        {"two paths cut on their own", "x /a/b /c/d y", "x b d y"},
        {"a single leading slash stays", "/only", "/only"},
        {"a trailing slash stays after the last name", "/a/b/", "b/"},
        {"text before the first slash stays", "lib/a/b", "libb"},
        {"a doubled slash before the name", "/a/b//c", "c"},
        {"two leading slashes and a name stay", "//x", "//x"},
        {"cut first, then masked", "/a/0x1f", "0x…"},
        {"the longest run of digits is masked", "0xabc", "0x…"},
        {"0x without a digit stays", "0xg", "0xg"},
        {"0x at the end stays", "end 0x", "end 0x"},
        {"masking restarts after the digits", "0x0x1", "0x…x1"},
        {"digits before 0x stay", "00x1F", "00x…"},
        {"upper-case digits", "[0xDEADBEEF]", "[0x…]"},
        {"tabs trimmed, inner spaces kept", "\t\ta   b\t", "a   b"},
        {"no-break and ideographic spaces trimmed",
         "\xC2\xA0"
         "a\xE3\x80\x80",
         "a"},
        {"a line feed is not trimmed", "\na\n", "\na\n"},
        {"a line break ends a path", "/a/b\n/c/d", "b\nd"},
        {"a Unicode space ends a path", "/a/b\xE2\x80\x83/c/d",
         "b\xE2\x80\x83"
         "d"},
        {"glibc's symbol line",
         "/work/build/libStowlarkKit.so.0(_ZN8stowlark9CallStack7captureEv+0x2f) "
         "[0x7f3a1c2b4e5f]",
         "libStowlarkKit.so.0(_ZN8stowlark9CallStack7captureEv+0x…) [0x…]"},
        {"empty", "", ""},
        {"only blanks", " \t ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CrashFrame::clean(c.line), c.expected);
        EXPECT_EQ(cleanInPlace(c.line), c.expected);
    }
}

// The last two expectations trace the arithmetic: "0x1 0x2 0x3" grows from 11 bytes to 17.
TEST(CrashFrameTest, MaskingThatLengthensTheLineFitsTheCapacity) {
    // Each "0x1" of three bytes becomes "0x…" of five: the worst case the capacity allows.
    for (const std::string line : {"0x1", "0x10x1", "0x1 0x2 0x3", "a0x1b0x2c0x3d"}) {
        SCOPED_TRACE(line);
        const auto cleaned = cleanInPlace(line);
        EXPECT_EQ(cleaned, CrashFrame::clean(line));
        // A cleaned line longer than cleanedCapacity would already have overrun out inside
        // cleanInPlace.
        EXPECT_LE(cleaned.size(), CrashFrame::cleanedCapacity(line.size()));
    }
    EXPECT_EQ(cleanInPlace("0x1 0x2 0x3"), "0x… 0x… 0x…");
    // The digit run after the first 0x is "10", so the second 0x loses its 0 to that run and "x1"
    // is left unmasked.
    EXPECT_EQ(cleanInPlace("0x10x1"), "0x…x1");
}

} // namespace
} // namespace stowlark
