#include "orchestration/progress/ProgressFormatter.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace stowlark {

namespace {

struct ByteUnit {
    std::string_view name;
    double size;
    int fractionDigits;
};

constexpr std::array<ByteUnit, 4> byteUnits = {{
    {"KB", 1e3, 0},
    {"MB", 1e6, 1},
    {"GB", 1e9, 2},
    {"TB", 1e12, 2},
}};

double roundedTo(double value, int fractionDigits) {
    const double scale = std::pow(10.0, fractionDigits);
    return std::round(value * scale) / scale;
}

// localizedNumber writes an already rounded number with the locale's digits and separators;
// should ICU fail, plain digits stand in.
std::string localizedNumber(double value, int fractionDigits, const std::string& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    const auto formatted = icu::number::NumberFormatter::withLocale(locale)
                               .precision(icu::number::Precision::maxFraction(fractionDigits))
                               .roundingMode(UNUM_ROUND_HALFUP)
                               .formatDouble(value, status);
    std::string text;
    formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status)) {
        return fmt::format("{}", value);
    }
    return text;
}

} // namespace

std::string ProgressFormatter::bytes(std::int64_t count, const std::string& localeName) {
    const double value = static_cast<double>(count);
    const double magnitude = std::fabs(value);
    std::size_t index = 0;
    while (index + 1 < byteUnits.size() && magnitude >= byteUnits[index + 1].size) {
        ++index;
    }
    double shown = roundedTo(value / byteUnits[index].size, byteUnits[index].fractionDigits);
    // Rounding may reach the next unit: 999,999 bytes is 1 MB, not 1,000 KB.
    if (std::fabs(shown) >= 1000 && index + 1 < byteUnits.size()) {
        ++index;
        shown = roundedTo(value / byteUnits[index].size, byteUnits[index].fractionDigits);
    }
    // Something is never written as nothing.
    if (shown == 0 && count != 0) {
        shown = count > 0 ? 1 : -1;
    }
    return localizedNumber(shown, byteUnits[index].fractionDigits, localeName) + " " +
           std::string(byteUnits[index].name);
}

std::string ProgressFormatter::throughput(double bytesPerSecond, const std::string& localeName) {
    if (!(bytesPerSecond > 0)) {
        return "\u2014";
    }
    // 2^63 is exact as a double; anything from it up does not fit a 64-bit count.
    const std::int64_t whole = bytesPerSecond >= 9223372036854775808.0
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(bytesPerSecond);
    return bytes(whole, localeName) + "/s";
}

std::string ProgressFormatter::timeRemaining(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) {
        return "";
    }
    const double s = *seconds;
    if (s < 60) {
        return "less than a minute left";
    }
    if (s < 90) {
        return "about a minute left";
    }
    if (s < 3600) {
        // From 90 s on this is at least 2, so never "about 0 minutes" or "about 1 minutes".
        return "about " + std::to_string(std::lround(s / 60)) + " minutes left";
    }
    const double hours = s / 3600;
    if (hours < 2) {
        return "about an hour left";
    }
    if (hours < 24) {
        return "about " + std::to_string(std::lround(hours)) + " hours left";
    }
    return "more than a day left";
}

std::string ProgressFormatter::percentage(double fraction) {
    const double percent = std::isfinite(fraction) ? std::round(fraction * 100) : 0.0;
    // Adding 0 turns a rounded -0 into 0, which prints without a sign.
    return fmt::format("{:.0f}%", percent + 0.0);
}

} // namespace stowlark
