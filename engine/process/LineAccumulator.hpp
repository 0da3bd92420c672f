#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// LineAccumulator collects the chunks of one output stream and hands back complete lines as
/// text, keeping an unfinished line until its rest arrives and dropping (and counting) lines
/// longer than its maximum instead of holding them.
class LineAccumulator {
public:
    static constexpr std::int64_t defaultMaximumLineLength = 1048576;

    /// LineAccumulator starts empty; lines longer than maximumLineLength bytes (a carriage
    /// return before the line feed included) are dropped.
    explicit LineAccumulator(std::int64_t maximumLineLength);

    /// append takes the next chunk and returns the complete, non-empty lines it finished.
    std::vector<std::string> append(std::string_view chunk);

    /// flush returns the unfinished last line once the stream has ended, and empties the
    /// accumulator; nothing when there is none or it was an oversized line.
    std::optional<std::string> flush();

    /// droppedOversizedLines is how many lines were dropped for being too long.
    std::int64_t droppedOversizedLines() const { return droppedOversizedLines_; }

    /// decodeLine is the text of one line's bytes: one trailing carriage return removed,
    /// then UTF-8, or ISO Latin-1 when the bytes are not valid UTF-8.
    static std::string decodeLine(std::string_view bytes);

private:
    void takeLine(std::string_view line, std::vector<std::string>& lines);
    void keepUnfinished(std::string_view bytes);

    std::string buffer_;
    std::int64_t maximumLineLength_;
    bool discardingOversizedLine_ = false;
    std::int64_t droppedOversizedLines_ = 0;
};

} // namespace stowlark
