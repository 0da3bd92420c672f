#include "engine/process/LineAccumulator.hpp"

namespace stowlark {

LineAccumulator::LineAccumulator(std::int64_t maximumLineLength)
    : maximumLineLength_(maximumLineLength < 0 ? 0 : static_cast<std::size_t>(maximumLineLength)) {}

void LineAccumulator::keepUnfinished(std::string_view bytes) {
    if (discardingOversizedLine_) {
        buffer_.clear();
        return;
    }
    // Checked before copying, so the buffer never holds more than the maximum.
    if (buffer_.size() + bytes.size() > maximumLineLength_) {
        ++droppedOversizedLines_;
        discardingOversizedLine_ = true;
        buffer_.clear();
        return;
    }
    buffer_.append(bytes);
}

} // namespace stowlark
