/*
 * Replays saved fuzzer inputs through the same decoding paths their fuzz targets use, and pins
 * down how out-of-range timestamps are decoded. For the JSON stream, each input's first byte picks
 * a chunk size and the remaining bytes are streamed in chunks of that size. For the error mapper,
 * the first byte picks an exit status and the text after the second byte is split in half between
 * raw text and decoded messages. These tests ask only that each input ends in an expected error, a
 * clamped date or a normal return, never a crash.
 */
#include "engine/output/ErrorMapper.hpp"
#include "engine/output/RepositoryStats.hpp"
#include "engine/output/ResticJSONStream.hpp"
#include "engine/output/ResticRepositoryConfig.hpp"

#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

namespace stowlark {
namespace {

// Inputs the fuzz targets once crashed on, replayed the way each target reads its input.
std::vector<std::string> inputsIn(const std::string& folder) {
    std::vector<std::string> inputs;
    // Directory order is unspecified, so every input is checked on its own and none depends on
    // another.
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturePath(folder))) {
        inputs.push_back(test::readFile(entry.path()));
    }
    return inputs;
}

TEST(FuzzRegressionTest, JsonStreamInputs) {
    for (const auto& input : inputsIn("fuzz/ResticJSONStreamFuzzer")) {
        ASSERT_FALSE(input.empty());
        // Maps the first byte to a chunk size from 1 to 64: byte 65 gives 65 % 64 + 1 = 2, and
        // byte 128 gives 1, so byte-at-a-time splitting is exercised.
        const std::size_t chunkSize = 1 + static_cast<unsigned char>(input[0]) % 64;
        const std::string_view bytes = std::string_view(input).substr(1);
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        bool clampedDate = false;
        for (const auto& message : test::decodeMessages(stream, bytes, chunkSize)) {
            if (const auto* node = message.get_if<ResticNode>()) {
                // A node counts as clamped if any of its three timestamps sits exactly at either
                // end of Date's range.
                for (const auto& time : {node->mtime, node->atime, node->ctime}) {
                    clampedDate |= time == Date::max() || time == Date::min();
                }
            }
        }
        // Each input is broken output or a listing with a date beyond the clock's range.
        EXPECT_TRUE(stream.sawUnparseableOutput() || clampedDate);
        // The same bytes fed as one whole document must also be rejected as a repository config,
        // through an exception and not a crash.
        EXPECT_THROW(stream.decodeObject<ResticRepositoryConfig>(bytes), StowlarkError);
    }
}

TEST(FuzzRegressionTest, ANumberTooLargeForADoubleIsMalformedOutput) {
    const ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    // The exponent takes the value past what a double can hold, and the decoder must report this
    // as malformed output.
    EXPECT_THROW(stream.decodeObject<RepositoryStats>(R"({"total_size":5114e999})"), StowlarkError);
}

TEST(FuzzRegressionTest, ErrorMapperInputs) {
    for (const auto& input : inputsIn("fuzz/ErrorMapperFuzzer")) {
        // The first two bytes are a header, so the text starts at the third byte; the first half
        // of the rest goes where standard error text goes, and the second half is decoded into
        // messages.
        const std::string_view text = std::string_view(input).substr(2);
        const auto messages = test::decodeMessages(text.substr(text.size() / 2));
        const auto error =
            ErrorMapper::map("/repo", static_cast<unsigned char>(input[0]) % 16, std::nullopt,
                             text.substr(0, text.size() / 2), 1, false, false, messages);
        (void)error;
    }
}

TEST(FuzzRegressionTest, DatesBeyondTheClockAreClampedInsteadOfOverflowing) {
    const struct {
        const char* time;
        Date expected;
    } cases[] = {{"9999-12-31T23:59:59Z", Date::max()},
                 {"0001-01-01T00:00:00Z", Date::min()},
                 {"2262-04-12T00:00:00.5+00:00", Date::max()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        const auto messages = test::decodeMessages(
            stream, fmt::format(R"({{"message_type":"summary","backup_start":"{}"}})", c.time));
        ASSERT_EQ(messages.size(), 1u);
        ASSERT_TRUE(messages[0].is<ResticSummary>());
        EXPECT_EQ(messages[0].get_if<ResticSummary>()->backupStart, c.expected);
        // A clamped date is a good line, not a malformed one.
        EXPECT_EQ(stream.malformedLineCount(), 0);
    }
}

} // namespace
} // namespace stowlark
