#include "engine/ResticNodeLineReader.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace stowlark {

namespace {

// The members a node's decoding reads; every other member is checked and skipped.
enum Member : std::size_t {
    name,
    type,
    path,
    uid,
    gid,
    size,
    mode,
    permissions,
    mtime,
    atime,
    ctime,
    inode,
    linkTarget,
    messageType,
    structType,
    memberCount
};

constexpr std::array<std::string_view, memberCount> memberKeys = {
    "name",  "type",  "path",  "uid",   "gid",        "size",         "mode",       "permissions",
    "mtime", "atime", "ctime", "inode", "linktarget", "message_type", "struct_type"};

// Value is one member's value as it stands in the line: a string's bytes between its quotes
// (escapes still in them) or a number's text.
struct Value {
    enum class Kind { absent, string, number, literal, null };
    Kind kind = Kind::absent;
    std::string_view text;
    bool escaped = false;
};

using Members = std::array<Value, memberCount>;

Member memberNamed(std::string_view key) {
    for (std::size_t i = 0; i < memberCount; ++i) {
        if (memberKeys[i] == key) {
            return static_cast<Member>(i);
        }
    }
    return memberCount;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// FlatObjectScanner walks one JSON object whose values are all scalars, with the JSON
// grammar's rules for white space, strings (UTF-8 as the Unicode standard's table of
// well-formed sequences allows it, escapes with paired surrogates) and numbers. It refuses,
// rather than reads, what a node line never holds: nested values, fractions, exponents,
// escaped keys and numbers of more than 20 digits.
class FlatObjectScanner {
public:
    explicit FlatObjectScanner(std::string_view text)
        : at_(text.data()), end_(text.data() + text.size()) {}

    // scan fills `members` with the last value of each member it knows, as the general
    // decoder keeps the last of duplicate keys. It stops early at a message type other
    // than "node", since such a line is not for this reader.
    bool scan(Members& members) {
        skipWhiteSpace();
        if (!take('{')) {
            return false;
        }
        skipWhiteSpace();
        while (true) {
            Value key;
            if (!take('"') || !scanString(key) || key.escaped) {
                return false;
            }
            skipWhiteSpace();
            if (!take(':')) {
                return false;
            }
            skipWhiteSpace();
            Value value;
            if (!scanValue(value)) {
                return false;
            }
            const Member member = memberNamed(key.text);
            if (member != memberCount) {
                if ((member == messageType || member == structType) &&
                    (value.kind != Value::Kind::string || value.text != "node")) {
                    return false;
                }
                members[member] = value;
            }
            skipWhiteSpace();
            if (take('}')) {
                skipWhiteSpace();
                return at_ == end_;
            }
            if (!take(',')) {
                return false;
            }
            skipWhiteSpace();
        }
    }

private:
    bool take(char c) {
        if (at_ != end_ && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipWhiteSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) {
            ++at_;
        }
    }

    bool scanValue(Value& value) {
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

    bool scanWord(std::string_view word, Value::Kind kind, Value& value) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        value.kind = kind;
        return true;
    }

    // scanNumber takes an optional minus and whole digits. A fraction or an exponent then
    // fails as the next token, and the general decoder reads the number as floating point.
    bool scanNumber(Value& value) {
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
        if (at_ == digits || at_ - digits > 20) {
            return false;
        }
        value.kind = Value::Kind::number;
        value.text = std::string_view(start, static_cast<std::size_t>(at_ - start));
        return true;
    }

    // scanString reads from after the opening quote to after the closing one.
    bool scanString(Value& value) {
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
        return false;
    }

    bool skipEscape() {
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
    int codeUnit(const char* at) const {
        if (end_ - at < 6 || at[0] != '\\' || at[1] != 'u') {
            return -1;
        }
        int unit = 0;
        for (int i = 2; i < 6; ++i) {
            const int digit = hexDigit(at[i]);
            if (digit < 0) {
                return -1;
            }
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool skipUtf8Sequence() {
        const auto lead = static_cast<unsigned char>(*at_);
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        int length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end_ - at_ < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(at_[i]);
            if (byte < low || byte > high) {
                return false;
            }
            low = 0x80;
            high = 0xBF;
        }
        at_ += length;
        return true;
    }

    const char* at_;
    const char* end_;
};

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::uint32_t hexUnit(std::string_view digits) {
    std::uint32_t unit = 0;
    for (const char c : digits) {
        unit = unit * 16 + static_cast<std::uint32_t>(hexDigit(c));
    }
    return unit;
}

// unescape is the text of a string the scanner has checked; `scratch` holds it when it had
// escapes.
std::string_view unescape(const Value& value, std::string& scratch) {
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
            appendUtf8(scratch, codePoint);
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            scratch += escape;
        }
    }
    return scratch;
}

bool isAbsent(const Value& value) {
    return value.kind == Value::Kind::absent || value.kind == Value::Kind::null;
}

bool readString(const Value& value, std::string& out) {
    if (value.kind != Value::Kind::string) {
        return false;
    }
    std::string scratch;
    out = unescape(value, scratch);
    return true;
}

bool readString(const Value& value, std::optional<std::string>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    return readString(value, out.emplace());
}

template <typename Integer> bool readInteger(const Value& value, std::optional<Integer>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (value.kind != Value::Kind::number) {
        return false;
    }
    // from_chars refuses a number beyond the field, and a minus for an unsigned field ("-0"
    // too, which the general decoder keeps as a signed zero and refuses there).
    Integer number = 0;
    const char* end = value.text.data() + value.text.size();
    const auto [stop, error] = std::from_chars(value.text.data(), end, number);
    if (error != std::errc{} || stop != end) {
        return false;
    }
    out = number;
    return true;
}

bool readDate(const Value& value, std::optional<Date>& out) {
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (value.kind != Value::Kind::string) {
        return false;
    }
    std::string scratch;
    out = parseInternetDateTime(unescape(value, scratch), true);
    return out.has_value();
}

} // namespace

std::optional<ResticNode> readNodeLine(std::string_view text) {
    Members members;
    if (!FlatObjectScanner(text).scan(members) ||
        (members[messageType].kind == Value::Kind::absent &&
         members[structType].kind == Value::Kind::absent)) {
        return std::nullopt;
    }
    ResticNode node;
    if (readString(members[name], node.name) && readString(members[type], node.type) &&
        readString(members[path], node.path) && readInteger(members[uid], node.uid) &&
        readInteger(members[gid], node.gid) && readInteger(members[size], node.size) &&
        readInteger(members[mode], node.mode) &&
        readString(members[permissions], node.permissions) &&
        readDate(members[mtime], node.mtime) && readDate(members[atime], node.atime) &&
        readDate(members[ctime], node.ctime) && readInteger(members[inode], node.inode) &&
        readString(members[linkTarget], node.linkTarget)) {
        return node;
    }
    return std::nullopt;
}

} // namespace stowlark
