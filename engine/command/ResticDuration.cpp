#include "engine/command/ResticDuration.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace stowlark {

namespace {

// wholeSeconds rounds halves away from zero and keeps the result inside what an int64_t can
// hold, because converting NaN or an out-of-range double to an integer is undefined.
std::int64_t wholeSeconds(double seconds) {
    const double rounded = std::round(seconds);
    if (std::isnan(rounded) || rounded < 0) {
        return 0;
    }
    // 2^63 is the first double above the int64_t range.
    if (rounded >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(rounded);
}

} // namespace

std::string formatResticDuration(double seconds) {
    const std::int64_t whole = wholeSeconds(seconds);
    if (whole >= 3600 && whole % 3600 == 0) {
        return fmt::format("{}h", whole / 3600);
    }
    if (whole >= 60 && whole % 60 == 0) {
        return fmt::format("{}m", whole / 60);
    }
    return fmt::format("{}s", whole);
}

} // namespace stowlark
