/*
 * Builds the display text of a restic item error and provides the trimming it uses.
 */
#include "engine/output/ResticItemError.hpp"

namespace stowlark {

std::string trimmedText(std::string_view text) {
    constexpr std::string_view whiteSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whiteSpace);
    // Empty text, or text that is all white space, gives an empty string.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(whiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::string ResticItemError::message() const {
    // A nested message made only of white space gives an empty result rather than falling back to
    // messageText.
    if (error && error->message) {
        return trimmedText(*error->message);
    }
    if (messageText) {
        return trimmedText(*messageText);
    }
    return "unknown error";
}

} // namespace stowlark
