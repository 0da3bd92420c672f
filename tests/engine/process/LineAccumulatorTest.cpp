/*
 * Checks LineAccumulator, which takes raw byte chunks and calls back once per complete line, with
 * the line feed and one carriage return removed, and hands any unfinished remainder to a separate
 * flush callback. The two helpers turn those callbacks into plain values so results can be
 * compared with EXPECT_EQ. A table-driven test feeds chunk sequences, then flushes, then reads the
 * dropped-line count. Further tests cut one input at every pair of positions, push a
 * multi-megabyte line through both a large and the default maximum, and reuse an accumulator after
 * flush.
 */
#include "engine/process/LineAccumulator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {
namespace {

using Lines = std::vector<std::string>;

// Collects every line this chunk completes, in order; an empty vector means the chunk only
// extended or skipped the pending line.
Lines append(LineAccumulator& accumulator, std::string_view chunk) {
    Lines lines;
    accumulator.append(chunk, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Gives nullopt when flush does not call back at all, so "nothing pending" stays distinct from a
// line.
std::optional<std::string> flush(LineAccumulator& accumulator) {
    std::optional<std::string> line;
    accumulator.flush([&](std::string_view rest) { line.emplace(rest); });
    return line;
}

// One append call: the chunk to feed and the lines that call alone must produce.
struct Step {
    std::string chunk;
    Lines lines;
};

TEST(LineAccumulatorTest, SplitsChunksIntoLines) {
    // maximum is the longest line kept, counting any carriage return: "abcd\r\n" is 5 bytes
    // against a maximum of 4 and is dropped. flushed is what flush returns after every step, and
    // dropped is droppedOversizedLines() afterwards.
    struct Case {
        const char* label;
        std::int64_t maximum;
        std::vector<Step> steps;
        std::optional<std::string> flushed;
        std::int64_t dropped;
    };
    // Empty lines are neither emitted nor counted, while an over-long line is counted once when it
    // passes the maximum, even if its line feed never arrives: flush-while-skipping ends with
    // dropped at 1.
    const std::vector<Case> cases = {
        {"line across two chunks", 100, {{"ab", {}}, {"c\nd", {"abc"}}}, "d", 0},
        {"carriage return before line feed", 100, {{"a\r\n", {"a"}}}, std::nullopt, 0},
        {"only one carriage return is removed", 100, {{"a\r\r\n", {"a\r"}}}, std::nullopt, 0},
        {"empty lines are skipped", 100, {{"\n\n\r\n", {}}}, std::nullopt, 0},
        {"a line of exactly the maximum passes", 4, {{"abcd\n", {"abcd"}}}, std::nullopt, 0},
        {"a longer line is dropped", 4, {{"abcde\n", {}}}, std::nullopt, 1},
        {"a long line across chunks is dropped",
         4,
         {{"ab", {}}, {"cde\nxy\n", {"xy"}}},
         std::nullopt,
         1},
        {"carriage return counts towards the maximum", 4, {{"abcd\r\n", {}}}, std::nullopt, 1},
        {"an oversized unfinished line is skipped to its end",
         4,
         {{"abcdef", {}}, {"gh\nxy\n", {"xy"}}},
         std::nullopt,
         1},
        {"skipping lasts over chunks without a line feed",
         4,
         {{"abcdef", {}}, {std::string(10000, 'x'), {}}, {"z\nq", {}}},
         "q",
         1},
        {"bytes are handed on as they are", 100, {{"\xE9\xC3\n", {"\xE9\xC3"}}}, std::nullopt, 0},
        {"a UTF-8 sequence cut by a chunk boundary",
         100,
         {{"\xE2\x82", {}}, {"\xAC!\n", {"\xE2\x82\xAC!"}}},
         std::nullopt,
         0},
        {"an empty chunk changes nothing", 100, {{"a", {}}, {"", {}}}, "a", 0},
        {"flush of a lone carriage return gives nothing", 100, {{"\r", {}}}, std::nullopt, 0},
        {"flush while skipping gives nothing", 4, {{"abcdef", {}}}, std::nullopt, 1},
        {"flush of nothing gives nothing", 4, {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LineAccumulator accumulator(c.maximum);
        for (const auto& step : c.steps) {
            EXPECT_EQ(append(accumulator, step.chunk), step.lines);
        }
        EXPECT_EQ(flush(accumulator), c.flushed);
        EXPECT_EQ(accumulator.droppedOversizedLines(), c.dropped);
        // A second flush must give nothing, because the first one empties the remainder and ends
        // any skipping.
        EXPECT_EQ(flush(accumulator), std::nullopt);
    }
}

TEST(LineAccumulatorTest, AnyChunkBoundaryGivesTheSameLines) {
    // The "\r\n\n" run yields one line and one skipped empty line; "tail" has no line feed and is
    // left for flush.
    const std::string input = "{\"a\":\"gr\xC3\xBC\xC3\x9F\"}\r\n\nplain \xE9 text\n"
                              "{\"b\":\"\xF0\x9F\x98\x80\"}\ntail";
    const Lines expected = {"{\"a\":\"gr\xC3\xBC\xC3\x9F\"}", "plain \xE9 text",
                            "{\"b\":\"\xF0\x9F\x98\x80\"}"};
    // Each pair of cut points with first <= second splits the input into three pieces, any of
    // which may be empty. A line, the "\r\n" pair or a multi-byte sequence is thereby cut at every
    // position, giving (n+1)(n+2)/2 runs for n input bytes.
    for (std::size_t first = 0; first <= input.size(); ++first) {
        for (std::size_t second = first; second <= input.size(); ++second) {
            LineAccumulator accumulator(LineAccumulator::defaultMaximumLineLength);
            Lines lines;
            for (const auto& piece : {input.substr(0, first), input.substr(first, second - first),
                                      input.substr(second)}) {
                for (auto& line : append(accumulator, piece)) {
                    lines.push_back(std::move(line));
                }
            }
            ASSERT_EQ(lines, expected) << "cut at " << first << " and " << second;
            ASSERT_EQ(flush(accumulator), "tail");
        }
    }
}

TEST(LineAccumulatorTest, KeepsLinesOfSeveralMegabytesUnderALargerMaximum) {
    // 5 * 1024 * 1024 = 5242880 bytes go in as 80 chunks of 65536 with no line feed, so nothing is
    // emitted until "\n" arrives.
    const std::string big(5 * 1024 * 1024, 'x');
    LineAccumulator accumulator(8 * 1024 * 1024);
    Lines lines;
    for (std::size_t at = 0; at < big.size(); at += 65536) {
        EXPECT_TRUE(append(accumulator, big.substr(at, 65536)).empty());
    }
    lines = append(accumulator, "\nnext\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], big);
    EXPECT_EQ(lines[1], "next");

    // The same line under the default maximum is dropped and counted once, which these
    // expectations meet only if the default is below 5 MiB; "next" after it still passes.
    LineAccumulator bounded(LineAccumulator::defaultMaximumLineLength);
    for (std::size_t at = 0; at < big.size(); at += 65536) {
        EXPECT_TRUE(append(bounded, big.substr(at, 65536)).empty());
    }
    EXPECT_EQ(append(bounded, "\nnext\n"), Lines{"next"});
    EXPECT_EQ(bounded.droppedOversizedLines(), 1);
}

TEST(LineAccumulatorTest, CanBeUsedAgainAfterFlush) {
    LineAccumulator accumulator(4);
    // Seven bytes against a maximum of 4 start skipping and count one drop.
    append(accumulator, "abcdefg");
    EXPECT_EQ(flush(accumulator), std::nullopt);
    // Because flush ended the skipping, "ab" is a new line rather than the tail of the dropped
    // one; flush does not reset the drop count.
    EXPECT_EQ(append(accumulator, "ab\n"), Lines{"ab"});
    EXPECT_EQ(accumulator.droppedOversizedLines(), 1);
}

} // namespace
} // namespace stowlark
