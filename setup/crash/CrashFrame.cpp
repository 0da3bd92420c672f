#include "setup/crash/CrashFrame.hpp"

#include <cstring>
#include <memory>

namespace stowlark {

namespace {

// unicodeSpaceLength is the byte length of the UTF-8 character at text[at] when it is a
// tab or a space separator (Unicode Zs), or, with lineBreaks, any of regular-expression
// white space ([\t\n\f\r\p{Z}]); else 0.
std::size_t unicodeSpaceLength(std::string_view text, std::size_t at, bool lineBreaks) noexcept {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned first = byte(0);
    if (first == ' ' || first == '\t') {
        return 1;
    }
    if (first == '\n' || first == '\f' || first == '\r') {
        return lineBreaks ? 1 : 0;
    }
    if (first == 0xC2 && byte(1) == 0xA0) { // U+00A0
        return 2;
    }
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) { // U+1680
        return 3;
    }
    if (first == 0xE2 && byte(1) == 0x80) {
        const unsigned third = byte(2);
        if ((third >= 0x80 && third <= 0x8A) || third == 0xAF) { // U+2000–U+200A, U+202F
            return 3;
        }
        if (third == 0xA8 || third == 0xA9) { // line and paragraph separators
            return lineBreaks ? 3 : 0;
        }
    }
    if (first == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) { // U+205F
        return 3;
    }
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) { // U+3000
        return 3;
    }
    return 0;
}

bool isHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// cutPaths replaces every path, a slash, non-white text and a last slash followed by a name,
// by that name, as the pattern "/[^\s]+/([^/\s]+)" would, matches taken left to right.
std::size_t cutPaths(std::string_view line, char* out) noexcept {
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '/') {
            // The run of non-white text that the greedy first part may take.
            std::size_t runEnd = at + 1;
            while (runEnd < line.size() && unicodeSpaceLength(line, runEnd, true) == 0) {
                ++runEnd;
            }
            // Backing off from the right: the last slash, at least two bytes in, that is
            // followed by a name character.
            std::size_t lastSlash = 0;
            for (std::size_t i = runEnd - 1; i >= at + 2; --i) {
                if (line[i] == '/' && i + 1 < runEnd && line[i + 1] != '/') {
                    lastSlash = i;
                    break;
                }
            }
            if (lastSlash != 0) {
                std::size_t nameEnd = lastSlash + 1;
                while (nameEnd < runEnd && line[nameEnd] != '/') {
                    ++nameEnd;
                }
                const auto name = line.substr(lastSlash + 1, nameEnd - lastSlash - 1);
                std::memcpy(out + written, name.data(), name.size());
                written += name.size();
                at = nameEnd;
                continue;
            }
        }
        out[written++] = line[at++];
    }
    return written;
}

// maskAddresses replaces every "0x" followed by hexadecimal digits, all of them, by "0x…".
std::size_t maskAddresses(std::string_view line, char* out) noexcept {
    constexpr std::string_view masked = "0x…";
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '0' && at + 2 < line.size() && line[at + 1] == 'x' &&
            isHexDigit(line[at + 2])) {
            std::memcpy(out + written, masked.data(), masked.size());
            written += masked.size();
            at += 2;
            while (at < line.size() && isHexDigit(line[at])) {
                ++at;
            }
            continue;
        }
        out[written++] = line[at++];
    }
    return written;
}

std::string_view trimBlanks(std::string_view text) noexcept {
    while (const auto length = unicodeSpaceLength(text, 0, false)) {
        text.remove_prefix(length);
    }
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
            if (unicodeSpaceLength(text, text.size() - length, false) == length) {
                text.remove_suffix(length);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

} // namespace

std::string_view CrashFrame::clean(std::string_view line, char* scratch, char* out) noexcept {
    const auto cut = cutPaths(line, scratch);
    const auto masked = maskAddresses(std::string_view(scratch, cut), out);
    return trimBlanks(std::string_view(out, masked));
}

std::string CrashFrame::clean(std::string_view line) {
    const auto scratch = std::make_unique<char[]>(line.size() + 1);
    std::string out(cleanedCapacity(line.size()), '\0');
    const auto cleaned = clean(line, scratch.get(), out.data());
    return std::string(cleaned);
}

} // namespace stowlark
