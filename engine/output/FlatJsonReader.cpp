/*
 * Reads one flat JSON object member by member, straight from the caller's text without copying it.
 * next moves a cursor through the bytes and a state that goes from start to inMembers and ends in
 * finished or refused. Each scan helper advances the cursor past one token or reports failure, and
 * any failure becomes refuse, after which next gives nothing. String values come back with their
 * escapes in place. unescaped decodes them afterwards and relies on the scan having already
 * checked every escape and UTF-8 sequence.
 */
#include "engine/output/FlatJsonReader.hpp"

#include "core/text/HexDigit.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace stowlark {

namespace {

// Folds hex digits into a number, most significant first: "00e9" gives 0xE9. It does not check the
// digits, so it is handed only escapes that skipEscape has already accepted.
std::uint32_t hexUnit(std::string_view digits) {
    std::uint32_t unit = 0;
    for (const char c : digits) {
        unit = unit * 16 + static_cast<std::uint32_t>(hexDigitValue(c));
    }
    return unit;
}

} // namespace

FlatJsonReader::FlatJsonReader(std::string_view text)
    : at_(text.data()), end_(text.data() + text.size()) {}

// Each call first takes what must come before a member: the opening brace for the first one, a
// comma for later ones. It then takes the key, colon and value. A member is returned before the
// text after it is looked at, so "{"a":007}" yields a with "0" and only the next call refuses;
// only finished() tells the caller that the whole text was valid.
std::optional<FlatJsonReader::Member> FlatJsonReader::next() {
    if (state_ == State::start) {
        skipWhiteSpace();
        if (!take('{')) {
            return refuse();
        }
        skipWhiteSpace();
        if (take('}')) {
            return close();
        }
    } else if (state_ == State::inMembers) {
        skipWhiteSpace();
        if (take('}')) {
            return close();
        }
        if (!take(',')) {
            return refuse();
        }
        skipWhiteSpace();
    } else {
        // Once finished or refused, the reader stays there and every further call gives nothing.
        return std::nullopt;
    }
    Value key;
    // Keys with escapes are refused so that Member::key can be the raw bytes without any decoding.
    if (!take('"') || !scanString(key) || key.escaped) {
        return refuse();
    }
    skipWhiteSpace();
    if (!take(':')) {
        return refuse();
    }
    skipWhiteSpace();
    Value value;
    if (!scanValue(value)) {
        return refuse();
    }
    state_ = State::inMembers;
    return Member{key.text, value};
}

// Only white space may follow the closing brace; trailing text such as "{} x" turns the whole read
// into a refusal.
std::nullopt_t FlatJsonReader::close() {
    skipWhiteSpace();
    state_ = at_ == end_ ? State::finished : State::refused;
    return std::nullopt;
}

std::nullopt_t FlatJsonReader::refuse() {
    state_ = State::refused;
    return std::nullopt;
}

bool FlatJsonReader::take(char c) {
    if (at_ != end_ && *at_ == c) {
        ++at_;
        return true;
    }
    return false;
}

void FlatJsonReader::skipWhiteSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) {
        ++at_;
    }
}

// The first byte picks the token. Anything that is not a quote or a literal's first letter goes to
// scanNumber, which fails on '[' or '{' because no digit follows; that is how nested values are
// refused.
bool FlatJsonReader::scanValue(Value& value) {
    if (at_ == end_) {
        return false;
    }
    switch (*at_) {
    case '"':
        ++at_;
        return scanString(value);
    case 't':
        return scanWord("true", Value::Kind::literal, value);
    case 'f':
        return scanWord("false", Value::Kind::literal, value);
    case 'n':
        return scanWord("null", Value::Kind::null, value);
    default:
        return scanNumber(value);
    }
}

// The whole word must match byte for byte; a cut-off "tru" at the end of the text fails the length
// test before any comparison.
bool FlatJsonReader::scanWord(std::string_view word, Value::Kind kind, Value& value) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
        return false;
    }
    at_ += word.size();
    value.kind = kind;
    return true;
}

// scanNumber takes an optional minus and whole digits; a fraction or an exponent is then
// refused as the next token.
bool FlatJsonReader::scanNumber(Value& value) {
    // start keeps the minus so the returned text carries the sign, while digits marks where
    // counting begins, so the 20-digit limit counts digits only.
    const char* start = at_;
    take('-');
    const char* digits = at_;
    if (take('0')) {
        // A leading zero stands alone; what follows it is checked as the next token.
    } else {
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
            ++at_;
        }
    }
    // No digits at all ("-" alone, or a bracket) fails, and so does a 21st digit.
    if (at_ == digits || at_ - digits > 20) {
        return false;
    }
    value.kind = Value::Kind::number;
    value.text = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return true;
}

// scanString reads from after the opening quote to after the closing one.
bool FlatJsonReader::scanString(Value& value) {
    const char* start = at_;
    while (at_ != end_) {
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            value.kind = Value::Kind::string;
            value.text = std::string_view(start, static_cast<std::size_t>(at_ - start));
            ++at_;
            return true;
        }
        if (c == '\\') {
            // Marking the value escaped tells unescaped it must decode. The escape is validated
            // here, so unescaped need not check it again.
            value.escaped = true;
            if (!skipEscape()) {
                return false;
            }
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            ++at_;
        } else if (!skipUtf8Sequence()) {
            return false;
        }
    }
    // Reaching the end before a closing quote means the string is unterminated.
    return false;
}

bool FlatJsonReader::skipEscape() {
    if (end_ - at_ < 2) {
        return false;
    }
    switch (at_[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        at_ += 2;
        return true;
    case 'u':
        break;
    default:
        return false;
    }
    const int first = codeUnit(at_);
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) {
        return false;
    }
    at_ += 6;
    if (first >= 0xD800 && first <= 0xDBFF) {
        const int second = codeUnit(at_);
        if (second < 0xDC00 || second > 0xDFFF) {
            return false;
        }
        at_ += 6;
    }
    return true;
}

// codeUnit is the value of the "\uXXXX" escape at `at`, or -1.
int FlatJsonReader::codeUnit(const char* at) const {
    if (end_ - at < 6 || at[0] != '\\' || at[1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexDigitValue(at[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

// skipUtf8Sequence takes one well-formed sequence of two to four bytes, as ICU and the
// Unicode standard delimit them: no overlong forms, surrogates or code points past U+10FFFF.
bool FlatJsonReader::skipUtf8Sequence() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at_);
    // The length given to U8_NEXT is capped at four bytes, the longest well-formed sequence, and
    // at the bytes left, so a sequence cut off by the end of the text fails.
    const auto length = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(end_ - at_, 4));
    std::int32_t taken = 0;
    UChar32 codePoint = 0;
    U8_NEXT(bytes, taken, length, codePoint);
    // U8_NEXT gives a negative code point for an ill-formed sequence and otherwise moves taken
    // past the sequence.
    if (codePoint < 0) {
        return false;
    }
    at_ += taken;
    return true;
}

std::string_view FlatJsonReader::unescaped(const Value& value, std::string& scratch) {
    if (!value.escaped) {
        return value.text;
    }
    scratch.clear();
    const std::string_view text = value.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            scratch += text[i];
            continue;
        }
        // scanString accepted only complete escapes, so a byte always follows a backslash here.
        const char escape = text[++i];
        switch (escape) {
        case 'b':
            scratch += '\b';
            break;
        case 'f':
            scratch += '\f';
            break;
        case 'n':
            scratch += '\n';
            break;
        case 'r':
            scratch += '\r';
            break;
        case 't':
            scratch += '\t';
            break;
        case 'u': {
            std::uint32_t codePoint = hexUnit(text.substr(i + 1, 4));
            i += 4;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                const std::uint32_t low = hexUnit(text.substr(i + 3, 4));
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            char encoded[U8_MAX_LENGTH];
            std::int32_t length = 0;
            // U8_APPEND_UNSAFE writes up to U8_MAX_LENGTH bytes without bounds checks, and the
            // array is sized for that.
            U8_APPEND_UNSAFE(encoded, length, codePoint);
            scratch.append(encoded, static_cast<std::size_t>(length));
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            scratch += escape;
        }
    }
    return scratch;
}

} // namespace stowlark
