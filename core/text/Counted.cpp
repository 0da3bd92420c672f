/*
 * Builds English count phrases for messages: a number with a noun that agrees with it, a part of a
 * whole, and verbs chosen by count. The plural is the given `many`, or the singular plus "s" when
 * `many` is empty.
 */
#include "core/text/Counted.hpp"

namespace stowlark {

namespace {

std::string pluralOf(std::string_view one, std::string_view many) {
    // An empty `many` gives the regular plural, so "file" becomes "files" and only irregular nouns
    // need a plural passed.
    return many.empty() ? std::string(one) + "s" : std::string(many);
}

} // namespace

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular: 0 gives "0 files" and -1 gives "-1 files".
    const std::string noun = count == 1 ? std::string(one) : pluralOf(one, many);
    return std::to_string(count) + " " + noun;
}

std::string countedPart(std::int64_t part, std::int64_t whole, std::string_view one,
                        std::string_view many) {
    // "1 of 1 test files" is no way to speak of one file.
    if (part == 1 && whole == 1) {
        return "the " + std::string(one);
    }
    // The noun follows the whole, not the part, so part 1 of whole 3 reads "1 of 3 files".
    return std::to_string(part) + " of " + std::to_string(whole) + " " + pluralOf(one, many);
}

std::string capitalized(std::string text) {
    // Only ASCII a–z are raised; an accented first letter stays as it is.
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

const char* isOrAre(std::int64_t count) {
    return count == 1 ? "is" : "are";
}

const char* wasOrWere(std::int64_t count) {
    return count == 1 ? "was" : "were";
}

} // namespace stowlark
