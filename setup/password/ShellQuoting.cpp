/*
 * Quotes text for a POSIX shell: for example, it's becomes 'it'\''s', which closes the quote,
 * escapes the apostrophe and reopens the quote.
 */
#include "setup/password/ShellQuoting.hpp"

namespace stowlark {

std::string shellSingleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace stowlark
