/*
 * Compiles the redactor's regular expressions, makes matchers over text, and supplies the cheap
 * start tests that replaceMatches asks before trying a pattern anchored. Keywords files its
 * keywords by first ASCII character and marks every allowed pair of first two characters in a
 * bitset, so most positions are rejected by one bit lookup. SchemeRuns keeps an ASCII table beside
 * a case-closed set. Both case-insensitive tests share foldsIntoAscii, a frozen set that is built
 * once and read by every caller.
 */
#include "core/text/PatternScan.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace stowlark::redaction {

namespace {

// Only A to Z change; every other unit, ASCII or not, comes back as it is.
UChar asciiLower(UChar c) {
    return c >= u'A' && c <= u'Z' ? static_cast<UChar>(c - u'A' + u'a') : c;
}

// foldsIntoAscii holds the characters beyond ASCII whose full case folding holds an ASCII
// character ("ß" folds to "ss", "ſ" to "s", "ﬁ" to "fi"); none lies beyond the BMP.
const icu::UnicodeSet& foldsIntoAscii() {
    static const icu::UnicodeSet set = [] {
        icu::UnicodeSet found;
        // Surrogates are skipped because a lone one is no character and has no folding.
        for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
            if (U_IS_SURROGATE(c)) {
                continue;
            }
            const UChar in[1] = {static_cast<UChar>(c)};
            UChar folded[8];
            UErrorCode status = U_ZERO_ERROR;
            const auto length = u_strFoldCase(folded, 8, in, 1, U_FOLD_CASE_DEFAULT, &status);
            // If folding fails, for instance by overflowing the eight units, the character is left
            // out of the set.
            for (int32_t i = 0; U_SUCCESS(status) && i < length; ++i) {
                if (folded[i] < 0x80) {
                    found.add(c);
                    break;
                }
            }
        }
        // Freezing makes the set read-only and fast to query, which the shared static needs.
        found.freeze();
        return found;
    }();
    return set;
}

} // namespace

Pattern compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    Pattern compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    return U_FAILURE(status) ? nullptr : std::move(compiled);
}

std::unique_ptr<icu::RegexMatcher> matcherOver(const Pattern& pattern,
                                               const icu::UnicodeString& text) {
    if (!pattern) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    return U_FAILURE(status) ? nullptr : std::move(matcher);
}

Keywords::Keywords(std::initializer_list<std::string_view> keywords, bool ignoringCase)
    : ignoringCase_(ignoringCase) {
    if (ignoringCase) {
        // Builds the shared set now, so that a scan does not pay for the walk over the BMP.
        foldsIntoAscii();
    }
    const auto cases = [&](char c) {
        // Keyword characters are compared as given, so a case-insensitive keyword must be written
        // in lower case; only a to z gain an upper-case twin.
        const auto lower = static_cast<UChar>(c & 0x7f);
        std::vector<UChar> both{lower};
        if (ignoringCase && lower >= u'a' && lower <= u'z') {
            both.push_back(static_cast<UChar>(lower - u'a' + u'A'));
        }
        return both;
    };
    for (const auto keyword : keywords) {
        // Each keyword needs at least two characters, since keyword[1] is read; "~/" is the
        // shortest in use.
        for (const auto first : cases(keyword[0])) {
            byFirstCharacter_[first].push_back(keyword);
            for (const auto second : cases(keyword[1])) {
                // For example, "s3:" ignoring case sets the pairs 's'×128+'3' and 'S'×128+'3'.
                beginnings_.set(first * 128u + second);
            }
        }
    }
}

bool Keywords::beginsAt(const UChar* text, int32_t length, int32_t position) const {
    const UChar first = text[position];
    if (first >= 0x80) {
        return foldsIntoAscii().contains(first);
    }
    for (const auto keyword : byFirstCharacter_[first]) {
        if (beginsAt(text, length, position, keyword)) {
            return true;
        }
    }
    return false;
}

bool Keywords::beginsAt(const UChar* text, int32_t length, int32_t position,
                        std::string_view keyword) const {
    for (std::size_t i = 0; i < keyword.size(); ++i, ++position) {
        if (position >= length) {
            return false;
        }
        const UChar c = text[position];
        if (c >= 0x80) {
            // Beyond ASCII the keyword cannot be judged here; a character that folds into ASCII is
            // left for the pattern to decide.
            return ignoringCase_ && foldsIntoAscii().contains(c);
        }
        if ((ignoringCase_ ? asciiLower(c) : c) != static_cast<UChar>(keyword[i])) {
            return false;
        }
    }
    return true;
}

SchemeRuns::SchemeRuns() {
    // The class the pattern's "(?i)[a-z0-9+.-]" matches: ICU closes a set over case.
    UErrorCode status = U_ZERO_ERROR;
    schemeCharacters_.applyPattern(icu::UnicodeString(u"[a-z0-9+.\\-]"), status);
    // Case closure adds variants such as the Kelvin sign for k, and can add multi-character
    // strings, which are then removed because only single units are tested.
    schemeCharacters_.closeOver(USET_CASE_INSENSITIVE);
    schemeCharacters_.removeAllStrings();
    schemeCharacters_.freeze();
    for (UChar c = 0; c < 0x80; ++c) {
        asciiScheme_[c] = schemeCharacters_.contains(c);
    }
}

bool SchemeRuns::endsInSchemeSeparator(const UChar* text, int32_t length, int32_t position) const {
    // Each run is read once, from its start: runs do not overlap.
    auto end = position;
    // mayBeginAt calls this only at the start of a run, so each run is scanned once.
    while (end < length && isScheme(text[end])) {
        ++end;
    }
    return end + 3 <= length && text[end] == u':' && text[end + 1] == u'/' && text[end + 2] == u'/';
}

} // namespace stowlark::redaction
