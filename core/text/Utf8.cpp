#include "core/text/Utf8.hpp"

#include <unicode/utf8.h>

namespace stowlark {

namespace {

// forEachSequence calls `visit` with each well-formed sequence, or with an empty view for each
// maximal ill-formed one, as ICU's U8_NEXT delimits them; eachByte makes that one for each byte
// of it instead.
template <typename Visit>
void forEachSequence(std::string_view bytes, Visit&& visit, bool eachByte = false) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    int64_t at = 0;
    while (at < length) {
        const int64_t start = at;
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0 && eachByte) {
            at = start + 1;
        }
        if (!visit(c < 0 ? std::string_view{}
                         : bytes.substr(static_cast<std::size_t>(start),
                                        static_cast<std::size_t>(at - start)))) {
            return;
        }
    }
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    bool valid = true;
    forEachSequence(bytes, [&valid](std::string_view sequence) {
        valid = !sequence.empty();
        return valid;
    });
    return valid;
}

std::string repairedUtf8(std::string_view bytes, bool eachByte) {
    std::string result;
    result.reserve(bytes.size());
    forEachSequence(
        bytes,
        [&result](std::string_view sequence) {
            result += sequence.empty() ? std::string_view("\xEF\xBF\xBD") : sequence;
            return true;
        },
        eachByte);
    return result;
}

} // namespace stowlark
