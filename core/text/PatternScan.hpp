#pragma once

// Internal to the redactor: matching its regular expressions in time proportional to the
// text. ICU's find() tries a pattern at every position whose character may begin a match;
// for a case-insensitive pattern that begins with a word, or one that begins with any of
// many characters, that is nearly every position, at a cost that made a mebibyte of text
// take a large fraction of a second. Here a cheap test picks the positions where a match
// may begin, and the pattern is tried only there, anchored, with the same result as find().

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <array>
#include <bitset>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace stowlark::redaction {

/// Pattern is a regular expression compiled once; null when it does not compile. ICU's
/// compiled patterns may be shared between threads, each use making a matcher of its own.
using Pattern = std::unique_ptr<const icu::RegexPattern>;

/// compile compiles a pattern with no options, or gives null.
Pattern compile(const char* pattern);

/// Keywords says where a pattern that begins with one of a few ASCII keywords may match.
/// Ignoring case, it follows the full case folding that ICU matches with: ASCII text is
/// judged exactly, and a character beyond ASCII whose folding holds ASCII (such as "ß",
/// "ſ" or a ligature) is a possible start that the pattern then judges.
class Keywords {
public:
    Keywords(std::initializer_list<std::string_view> keywords, bool ignoringCase);

    /// mayBeginAt tells whether a keyword may begin at `position` of the `length` characters.
    bool mayBeginAt(const UChar* text, int32_t length, int32_t position) const {
        // Most positions begin no keyword by their first two characters; that test stays
        // inline.
        const UChar first = text[position];
        if (first >= 0x80) {
            return ignoringCase_ && beginsAt(text, length, position);
        }
        const UChar second = position + 1 < length ? text[position + 1] : 0;
        return (second >= 0x80 ? ignoringCase_ && !byFirstCharacter_[first].empty()
                               : beginnings_[first * 128u + second]) &&
               beginsAt(text, length, position);
    }

private:
    bool beginsAt(const UChar* text, int32_t length, int32_t position) const;
    bool beginsAt(const UChar* text, int32_t length, int32_t position,
                  std::string_view keyword) const;

    // Keywords by their first character; ignoring case, under both of its cases.
    std::array<std::vector<std::string_view>, 128> byFirstCharacter_;
    // The pairs of ASCII characters that begin a keyword, indexed by first × 128 + second.
    std::bitset<128 * 128> beginnings_;
    bool ignoringCase_;
};

/// SchemeRuns says where the pattern for a user and password in front of a host may match:
/// at the start of a run of scheme characters (ASCII letters and digits, "+", "." and "-",
/// with the characters that fold to them) that ends in "://".
class SchemeRuns {
public:
    SchemeRuns();

    bool mayBeginAt(const UChar* text, int32_t length, int32_t position) const {
        return isScheme(text[position]) && (position == 0 || !isScheme(text[position - 1])) &&
               endsInSchemeSeparator(text, length, position);
    }

private:
    bool isScheme(UChar c) const {
        return c < 0x80 ? asciiScheme_[c] : schemeCharacters_.contains(c);
    }
    bool endsInSchemeSeparator(const UChar* text, int32_t length, int32_t position) const;

    std::bitset<128> asciiScheme_;
    icu::UnicodeSet schemeCharacters_;
};

/// matcherOver is a matcher of pattern over text, or null.
std::unique_ptr<icu::RegexMatcher> matcherOver(const Pattern& pattern,
                                               const icu::UnicodeString& text);

/// replaceMatches replaces the matches of pattern in text as ICU's find() meets them, the
/// leftmost first and none overlapping, trying the pattern only where starts.mayBeginAt
/// allows. replace(result, start, end) appends the replacement of the match [start, end) to
/// result and returns where the text goes on, at or after end. On a failure of the regular
/// expression engine the text comes back unchanged.
template <typename Starts, typename Replace>
icu::UnicodeString replaceMatches(const icu::UnicodeString& text, const Pattern& pattern,
                                  const Starts& starts, Replace replace) {
    const auto matcher = matcherOver(pattern, text);
    if (!matcher) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result;
    int32_t copied = 0;
    bool replaced = false;
    const UChar* const characters = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t position = 0; position < length;) {
        if (starts.mayBeginAt(characters, length, position) &&
            matcher->lookingAt(position, status)) {
            const auto end = static_cast<int32_t>(matcher->end(status));
            if (U_FAILURE(status)) {
                return text;
            }
            if (end > position) {
                if (!replaced) {
                    // Room for the text and the placeholders' growth, allocated once.
                    result = icu::UnicodeString(length + length / 2 + 16, 0, 0);
                }
                result.append(text, copied, position - copied);
                copied = replace(result, position, end);
                position = copied;
                replaced = true;
                continue;
            }
        }
        if (U_FAILURE(status)) {
            return text;
        }
        ++position;
    }
    if (!replaced) {
        return text;
    }
    result.append(text, copied, length - copied);
    return result;
}

} // namespace stowlark::redaction
