#pragma once

#include "core/JsonCoding.hpp"
#include "engine/LineAccumulator.hpp"
#include "engine/ResticMessage.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticJSONStream turns the bytes of one pipe of one restic run into typed messages, line
/// by line, and counts what it cannot understand instead of failing. Fed by one thread at
/// a time.
class ResticJSONStream {
public:
    /// ResticJSONStream keeps lines of at most maximumLineLength bytes.
    explicit ResticJSONStream(std::int64_t maximumLineLength);

    /// consume takes the next chunk and returns the messages of the lines it completed.
    std::vector<ResticMessage> consume(std::string_view chunk);
    /// finish decodes the unterminated last line, once the pipe has ended.
    std::vector<ResticMessage> finish();

    /// malformedLineCount counts lines without a usable type and typed lines whose payload
    /// did not decode.
    std::int64_t malformedLineCount() const { return malformedLineCount_; }
    /// unrecognizedTypes counts the lines of each type outside the known set.
    const std::map<std::string, std::int64_t>& unrecognizedTypes() const {
        return unrecognizedTypes_;
    }
    /// sawUnparseableOutput is true once any line was malformed, of an unknown type or
    /// dropped for its length.
    bool sawUnparseableOutput() const;

private:
    std::optional<ResticMessage> parseLine(std::string_view line);

    std::int64_t malformedLineCount_ = 0;
    std::map<std::string, std::int64_t> unrecognizedTypes_;
    LineAccumulator accumulator_;
};

} // namespace stowlark
