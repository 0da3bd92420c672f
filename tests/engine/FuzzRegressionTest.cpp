#include "engine/ErrorMapper.hpp"
#include "engine/RepositoryStats.hpp"
#include "engine/ResticJSONStream.hpp"
#include "engine/ResticRepositoryConfig.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

namespace stowlark {
namespace {

// Inputs the fuzz targets once crashed on, replayed the way each target reads its input.
std::vector<std::string> inputsIn(const std::string& folder) {
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturePath(folder))) {
        inputs.push_back(test::readFile(entry.path()));
    }
    return inputs;
}

TEST(FuzzRegressionTest, JsonStreamInputs) {
    for (const auto& input : inputsIn("fuzz/json-stream")) {
        ASSERT_FALSE(input.empty());
        const std::size_t chunkSize = 1 + static_cast<unsigned char>(input[0]) % 64;
        const std::string_view bytes = std::string_view(input).substr(1);
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
            stream.consume(bytes.substr(at, chunkSize));
        }
        stream.finish();
        EXPECT_TRUE(stream.sawUnparseableOutput());
        EXPECT_THROW(stream.decodeObject<ResticRepositoryConfig>(bytes), StowlarkError);
    }
}

TEST(FuzzRegressionTest, ANumberTooLargeForADoubleIsMalformedOutput) {
    const ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    EXPECT_THROW(stream.decodeObject<RepositoryStats>(R"({"total_size":5114e999})"), StowlarkError);
}

TEST(FuzzRegressionTest, ErrorMapperInputs) {
    for (const auto& input : inputsIn("fuzz/error-mapper")) {
        const std::string_view text = std::string_view(input).substr(2);
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        auto messages = stream.consume(text.substr(text.size() / 2));
        const auto error =
            ErrorMapper::map("/repo", static_cast<unsigned char>(input[0]) % 16, std::nullopt,
                             text.substr(0, text.size() / 2), 1, false, false, messages);
        (void)error;
    }
}

TEST(FuzzRegressionTest, DatesBeyondTheClockFailTheRecordInsteadOfOverflowing) {
    for (const char* time :
         {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "2262-04-12T00:00:00.5+00:00"}) {
        SCOPED_TRACE(time);
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        const auto messages = stream.consume(
            fmt::format(R"({{"message_type":"summary","backup_start":"{}"}})", time) + "\n");
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(stream.malformedLineCount(), 1);
    }
}

} // namespace
} // namespace stowlark
