#include "engine/process/LineAccumulator.hpp"

#include <cstring>

namespace stowlark {

namespace {

std::size_t lengthOf(std::int64_t maximum) {
    return maximum < 0 ? 0 : static_cast<std::size_t>(maximum);
}

const char* findLineFeed(const char* from, const char* end) {
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// isValidUtf8 accepts exactly the well-formed sequences: no overlong forms, no surrogates,
// nothing above U+10FFFF. Runs of ASCII are skipped eight bytes at a time.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (!isContinuation(bytes[i + k])) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

} // namespace

LineAccumulator::LineAccumulator(std::int64_t maximumLineLength)
    : maximumLineLength_(maximumLineLength) {}

std::vector<std::string> LineAccumulator::append(std::string_view chunk) {
    std::vector<std::string> lines;
    if (chunk.empty()) {
        return lines;
    }
    const char* at = chunk.data();
    const char* const end = chunk.data() + chunk.size();
    const char* lineFeed = findLineFeed(at, end);
    if (lineFeed != nullptr && !buffer_.empty()) {
        // The first line began in an earlier chunk: complete it in the buffer, unless it
        // is already too long, in which case its bytes are not copied at all.
        const auto head = static_cast<std::size_t>(lineFeed - at);
        if (buffer_.size() + head > lengthOf(maximumLineLength_)) {
            ++droppedOversizedLines_;
        } else {
            buffer_.append(at, head);
            takeLine(buffer_, lines);
        }
        buffer_.clear();
        at = lineFeed + 1;
        lineFeed = findLineFeed(at, end);
    }
    // The buffer is empty from here on: lines are cut from the chunk itself.
    while (lineFeed != nullptr) {
        takeLine(std::string_view(at, static_cast<std::size_t>(lineFeed - at)), lines);
        at = lineFeed + 1;
        lineFeed = findLineFeed(at, end);
    }
    keepUnfinished(std::string_view(at, static_cast<std::size_t>(end - at)));
    return lines;
}

void LineAccumulator::takeLine(std::string_view line, std::vector<std::string>& lines) {
    if (discardingOversizedLine_) {
        // The end of a line that was counted when skipping began.
        discardingOversizedLine_ = false;
        return;
    }
    if (line.size() > lengthOf(maximumLineLength_)) {
        ++droppedOversizedLines_;
        return;
    }
    std::string text = decodeLine(line);
    if (!text.empty()) {
        lines.push_back(std::move(text));
    }
}

void LineAccumulator::keepUnfinished(std::string_view bytes) {
    if (discardingOversizedLine_) {
        buffer_.clear();
        return;
    }
    // Checked before copying, so the buffer never holds more than the maximum.
    if (buffer_.size() + bytes.size() > lengthOf(maximumLineLength_)) {
        ++droppedOversizedLines_;
        discardingOversizedLine_ = true;
        buffer_.clear();
        return;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineAccumulator::flush() {
    std::optional<std::string> result;
    if (!discardingOversizedLine_ && !buffer_.empty()) {
        result = decodeLine(buffer_);
    }
    buffer_.clear();
    discardingOversizedLine_ = false;
    return result;
}

std::string LineAccumulator::decodeLine(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\r') {
        bytes.remove_suffix(1);
    }
    if (bytes.empty()) {
        return {};
    }
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return latin1ToUtf8(bytes);
}

} // namespace stowlark
