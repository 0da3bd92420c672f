/*
 * Validates UTF-8 by stepping through it one code point at a time, and repairs it by a round trip
 * through ICU's UTF-16 string.
 */
#include "core/Utf8.hpp"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace stowlark {

bool isValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    int64_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        // U8_NEXT yields a negative value for an ill-formed or truncated sequence.
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string repairedUtf8(std::string_view bytes) {
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(result);
    return result;
}

} // namespace stowlark
