#include "engine/command/GlobEscaping.hpp"

namespace stowlark {

std::string escapeGlob(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    // Byte by byte is character by character here: the five special characters are ASCII,
    // and no byte of a multi-byte UTF-8 character lies in the ASCII range.
    for (const char c : path) {
        switch (c) {
        case '*':
        case '?':
        case '[':
        case ']':
        case '\\':
            escaped.push_back('\\');
            break;
        default:
            break;
        }
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace stowlark
