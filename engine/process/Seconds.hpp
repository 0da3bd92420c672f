#pragma once

#include <chrono>
#include <cmath>

namespace stowlark {

/// durationFromSeconds turns seconds held as a double into a clock duration; NaN and negative
/// values read as zero and values beyond about 31 years as 31 years, so that no conversion
/// leaves the range of the clock's integer count.
inline std::chrono::steady_clock::duration durationFromSeconds(double seconds) {
    constexpr double longest = 1e9;
    const double bounded = std::isnan(seconds) ? 0.0 : std::fmin(std::fmax(seconds, 0.0), longest);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(bounded));
}

} // namespace stowlark
