/*
 * Turns output bytes into UTF-8 text: valid UTF-8 is kept as it is, and anything else is
 * re-encoded byte by byte as Latin-1, so the whole input takes one reading or the other, never a
 * mix of both.
 */
#include "engine/output/OutputDecoding.hpp"

#include "core/text/Utf8.hpp"

namespace stowlark {

namespace {

void appendLatin1(std::string_view bytes, std::string& text) {
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            text.push_back(byte);
        } else {
            // Each byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (value >> 6)));
            text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
}

} // namespace

std::string latin1Text(std::string_view bytes) {
    std::string text;
    // Twice the size covers the worst case, where every byte is 0x80 or above.
    text.reserve(bytes.size() * 2);
    appendLatin1(bytes, text);
    return text;
}

std::string decodeOutputText(std::string_view bytes) {
    std::string text;
    decodeOutputText(bytes, text);
    return text;
}

void decodeOutputText(std::string_view bytes, std::string& text) {
    if (isValidUtf8(bytes)) {
        text.assign(bytes);
        return;
    }
    text.clear();
    appendLatin1(bytes, text);
}

} // namespace stowlark
