#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace stowlark {

/// LineAccumulator collects the chunks of one output stream and hands on complete lines,
/// keeping an unfinished line until its rest arrives and dropping (and counting) lines
/// longer than its maximum instead of holding them. A line is handed on as a view of its
/// bytes, without the line feed and one carriage return before it, into the chunk or into
/// the accumulator's own buffer: it is valid only while the call that hands it on runs.
/// Reading it as text (UTF-8, else ISO Latin-1) is left to whoever needs the text.
class LineAccumulator {
public:
    static constexpr std::int64_t defaultMaximumLineLength = 1048576;

    /// LineAccumulator starts empty; lines longer than maximumLineLength bytes (a carriage
    /// return before the line feed included) are dropped.
    explicit LineAccumulator(std::int64_t maximumLineLength);

    /// append takes the next chunk and calls onLine with each complete, non-empty line it
    /// finished, in order.
    template <typename OnLine> void append(std::string_view chunk, OnLine&& onLine);

    /// flush calls onLine with the unfinished last line, if it is not empty, once the stream
    /// has ended, and empties the accumulator; an oversized line is dropped.
    template <typename OnLine> void flush(OnLine&& onLine);

    /// droppedOversizedLines is how many lines were dropped for being too long.
    std::int64_t droppedOversizedLines() const { return droppedOversizedLines_; }

private:
    template <typename OnLine> void takeLine(std::string_view line, OnLine& onLine);
    void keepUnfinished(std::string_view bytes);

    static const char* findLineFeed(const char* from, const char* end) {
        return static_cast<const char*>(
            std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    }

    std::string buffer_;
    std::size_t maximumLineLength_;
    bool discardingOversizedLine_ = false;
    std::int64_t droppedOversizedLines_ = 0;
};

template <typename OnLine> void LineAccumulator::append(std::string_view chunk, OnLine&& onLine) {
    if (chunk.empty()) {
        return;
    }
    const char* at = chunk.data();
    const char* const end = chunk.data() + chunk.size();
    const char* lineFeed = findLineFeed(at, end);
    if (lineFeed != nullptr && !buffer_.empty()) {
        // The first line began in an earlier chunk: complete it in the buffer, unless it is
        // already too long, in which case its bytes are not copied at all.
        const auto head = static_cast<std::size_t>(lineFeed - at);
        if (buffer_.size() + head > maximumLineLength_) {
            ++droppedOversizedLines_;
        } else {
            buffer_.append(at, head);
            takeLine(buffer_, onLine);
        }
        buffer_.clear();
        at = lineFeed + 1;
        lineFeed = findLineFeed(at, end);
    }
    // The buffer is empty from here on: lines are cut from the chunk itself.
    while (lineFeed != nullptr) {
        takeLine(std::string_view(at, static_cast<std::size_t>(lineFeed - at)), onLine);
        at = lineFeed + 1;
        lineFeed = findLineFeed(at, end);
    }
    keepUnfinished(std::string_view(at, static_cast<std::size_t>(end - at)));
}

template <typename OnLine> void LineAccumulator::flush(OnLine&& onLine) {
    if (!discardingOversizedLine_ && !buffer_.empty()) {
        takeLine(buffer_, onLine);
    }
    buffer_.clear();
    discardingOversizedLine_ = false;
}

template <typename OnLine> void LineAccumulator::takeLine(std::string_view line, OnLine& onLine) {
    if (discardingOversizedLine_) {
        // The end of a line that was counted when skipping began.
        discardingOversizedLine_ = false;
        return;
    }
    if (line.size() > maximumLineLength_) {
        ++droppedOversizedLines_;
        return;
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!line.empty()) {
        onLine(line);
    }
}

} // namespace stowlark
