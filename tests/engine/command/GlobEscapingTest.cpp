/*
 * Checks escapeGlob case by case: each star, question mark, square bracket and backslash gets one
 * backslash put before it. Every other character passes unchanged, including spaces, braces,
 * punctuation and multi-byte UTF-8 characters, and an empty path stays empty.
 */
#include "engine/command/GlobEscaping.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(GlobEscapingTest, EscapesOnlyTheGlobCharacters) {
    struct Case {
        const char* label;
        const char* path;
        const char* escaped;
    } cases[] = {
        {"nothing special", "/home/ann/Documents/report 2024.pdf",
         "/home/ann/Documents/report 2024.pdf"},
        {"empty", "", ""},
        {"bracketed folder and star", "/data/[old]/*.txt", "/data/\\[old\\]/\\*.txt"},
        {"question mark", "/a?b", "/a\\?b"},
        {"backslash doubles", "/a\\b", "/a\\\\b"},
        {"other characters stay", "/ä/日本/{x,y}-!$^", "/ä/日本/{x,y}-!$^"},
        {"characters around multi-byte ones", "/é*ü[", "/é\\*ü\\["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escapeGlob(c.path), c.escaped);
    }
}

} // namespace
} // namespace stowlark
