#include "core/text/PathWidening.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace stowlark::redaction {

namespace {

using icu::UnicodeString;

// The characters at which a destination address or a path ends.
bool endsName(UChar c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || c == u'"' || c == u'\'' || c == u',' ||
           c == u';' || c == u')' || c == u']';
}

// A colon that ends a word, as Go ends the path in "open <path>: <reason>".
bool isSeparatingColon(const UnicodeString& text, int32_t at) {
    return text[at] == u':' &&
           (at + 1 == text.length() || u_hasBinaryProperty(text[at + 1], UCHAR_WHITE_SPACE));
}

/// Word is a run of characters after a path, up to the next end character; a colon that
/// ends it is not part of it.
struct Word {
    int32_t start;
    int32_t end;
};

// nextWord is the word after the spaces at `position`, or nothing where the text ends, a
// line or another end character comes first, or the word begins another path.
std::optional<Word> nextWord(const UnicodeString& text, int32_t position) {
    if (position >= text.length() || text[position] != u' ') {
        return std::nullopt;
    }
    auto start = position;
    while (start < text.length() && text[start] == u' ') {
        ++start;
    }
    if (start == text.length() || endsName(text[start]) || text[start] == u'/' ||
        text[start] == u'~') {
        return std::nullopt;
    }
    auto end = start;
    while (end < text.length() && !endsName(text[end])) {
        ++end;
    }
    if (isSeparatingColon(text, end - 1) && end - 1 > start) {
        --end;
    }
    return Word{start, end};
}

// hasExtension is true for a name that ends in a dot and one to eight letters or digits, the
// first a letter ("return.pdf").
bool hasExtension(const UnicodeString& text, int32_t start, int32_t end) {
    const auto dot = text.lastIndexOf(u'.', start, end - start);
    const auto length = end - dot - 1;
    if (dot <= start || length < 1 || length > 8 || !u_isalpha(text[dot + 1])) {
        return false;
    }
    for (auto i = dot + 1; i < end; ++i) {
        if (!u_isalnum(text[i])) {
            return false;
        }
    }
    return true;
}

bool wordIsOneOf(const UnicodeString& text, int32_t start, int32_t end,
                 std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char16_t* word) {
        return text.compare(start, end - start, UnicodeString(word)) == 0;
    });
}

// beginsFileError is true when the path at `start` follows a word with which Go begins an
// error about a file ("open", "lstat", …), at the start of the text, of a line or of a
// clause after ": ".
bool beginsFileError(const UnicodeString& text, int32_t start) {
    if (start < 2 || text[start - 1] != u' ') {
        return false;
    }
    auto wordStart = start - 1;
    while (wordStart > 0 && u_isalpha(text[wordStart - 1])) {
        --wordStart;
    }
    const bool clauseStart =
        wordStart == 0 || text[wordStart - 1] == u'\n' ||
        (wordStart >= 2 && text[wordStart - 2] == u':' && text[wordStart - 1] == u' ');
    return clauseStart &&
           wordIsOneOf(text, wordStart, start - 1,
                       {u"open",    u"stat",    u"lstat",      u"fstat",    u"read",    u"write",
                        u"close",   u"readdir", u"readdirent", u"readlink", u"remove",  u"unlinkat",
                        u"mkdir",   u"chmod",   u"chown",      u"lchown",   u"chtimes", u"truncate",
                        u"symlink", u"link",    u"rename"});
}

constexpr int wordsToLookAhead = 8;
constexpr int wordsToSeparator = 3;

// firstWordEnd is the end of the first of the next `count` words that `holds` accepts, or
// nothing.
template <typename Holds>
std::optional<int32_t> firstWordEnd(const UnicodeString& text, int32_t end, int count,
                                    Holds holds) {
    auto position = end;
    for (int words = 0; words < count; ++words) {
        const auto word = nextWord(text, position);
        if (!word) {
            return std::nullopt;
        }
        if (holds(*word)) {
            return word->end;
        }
        position = word->end;
    }
    return std::nullopt;
}

// untilFileErrorReason is the end of a path in Go's "open <path>: <reason>", the colon
// excluded, when it lies a few words on in the same line; else nothing.
std::optional<int32_t> untilFileErrorReason(const UnicodeString& text, int32_t end) {
    return firstWordEnd(text, end, wordsToLookAhead, [&](const Word& word) {
        return word.end < text.length() && isSeparatingColon(text, word.end);
    });
}

// separatedWordEnd is the end of the first of the next few words that holds a later folder
// separator ("Documents/tax" in "My Documents/tax"), or nothing.
std::optional<int32_t> separatedWordEnd(const UnicodeString& text, int32_t end) {
    return firstWordEnd(text, end, wordsToSeparator, [&](const Word& word) {
        return text.indexOf(u'/', word.start + 1, word.end - word.start - 1) >= 0;
    });
}

// withExtensionWord moves the end of the path over the next word when that word brings the
// extension that the path's last name lacks ("tax return.pdf").
int32_t withExtensionWord(const UnicodeString& text, int32_t start, int32_t end) {
    const auto lastSlash = text.lastIndexOf(u'/', start, end - start);
    const auto next = nextWord(text, end);
    if (next && lastSlash < end - 1 && text.indexOf(u'.', lastSlash, end - lastSlash) < 0 &&
        hasExtension(text, next->start, next->end)) {
        return next->end;
    }
    return end;
}

// endsInFileName is true when the last name of the path [start, end) has an extension.
bool endsInFileName(const UnicodeString& text, int32_t start, int32_t end) {
    const auto lastSlash = text.lastIndexOf(u'/', start, end - start);
    return lastSlash >= 0 && hasExtension(text, lastSlash + 1, end);
}

} // namespace

int32_t widenedPathEnd(const UnicodeString& text, int32_t start, int32_t end) {
    if (end > start + 1 && isSeparatingColon(text, end - 1)) {
        return end - 1;
    }
    if (beginsFileError(text, start)) {
        if (const auto reason = untilFileErrorReason(text, end)) {
            return *reason;
        }
    }
    // Words that hold a separator continue a spaced path only when the path then ends in a
    // file name: in "due to I/O error" or "a 50/50 split" they are the message's own words.
    // The longest continuation that ends in a file name wins.
    std::vector<int32_t> continuations;
    auto at = end;
    while (const auto separated = separatedWordEnd(text, at)) {
        at = *separated;
        continuations.push_back(at);
    }
    for (auto candidate = continuations.rbegin(); candidate != continuations.rend(); ++candidate) {
        const auto widened = withExtensionWord(text, start, *candidate);
        if (endsInFileName(text, start, widened)) {
            return widened;
        }
    }
    return withExtensionWord(text, start, end);
}

} // namespace stowlark::redaction
