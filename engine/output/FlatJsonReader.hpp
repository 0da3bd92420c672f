#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// FlatJsonReader walks the members of one JSON object whose values are all strings, whole
/// numbers, true, false or null, by the JSON grammar's rules for white space, strings (UTF-8
/// as the Unicode standard's table of well-formed sequences allows it, escapes with paired
/// surrogates) and numbers. It refuses, rather than reads, nested values, fractions,
/// exponents, escaped keys and numbers of more than 20 digits, so that its caller can leave
/// such text to a general JSON decoder.
class FlatJsonReader {
public:
    /// Value is one member's value as it stands in the text: a string's bytes between its
    /// quotes (escapes still in them) or a number's digits with their sign.
    struct Value {
        enum class Kind { string, number, literal, null };
        Kind kind = Kind::null;
        std::string_view text;
        bool escaped = false;
    };
    /// Member is one key, in keys without escapes, and its value.
    struct Member {
        std::string_view key;
        Value value;
    };

    /// FlatJsonReader reads `text`, which must outlive it.
    explicit FlatJsonReader(std::string_view text);

    /// next is the next member in the text's order, or nothing once the object has ended
    /// or the reader has refused the text.
    std::optional<Member> next();
    /// finished is true once next has read the whole text as one object.
    bool finished() const { return state_ == State::finished; }

    /// unescaped is a string value's text; `scratch` holds it when it had escapes.
    static std::string_view unescaped(const Value& value, std::string& scratch);

private:
    enum class State { start, inMembers, finished, refused };

    std::nullopt_t close();
    std::nullopt_t refuse();
    bool take(char c);
    void skipWhiteSpace();
    bool scanValue(Value& value);
    bool scanWord(std::string_view word, Value::Kind kind, Value& value);
    bool scanNumber(Value& value);
    bool scanString(Value& value);
    bool skipEscape();
    int codeUnit(const char* at) const;
    bool skipUtf8Sequence();

    const char* at_;
    const char* end_;
    State state_ = State::start;
};

} // namespace stowlark
