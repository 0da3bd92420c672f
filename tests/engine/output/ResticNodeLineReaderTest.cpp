/*
 * Checks that readNodeLine, the direct reader of node lines, and ResticJSONStream's general
 * decoder agree on every line they are given. Each line goes through two fresh streams, one set to
 * NodeReading::direct and one to NodeReading::general, and their messages, malformed-line counts
 * and tallies of unrecognized types must be equal. Separately, the test records whether
 * readNodeLine alone accepts the line. Lines come from a hand-written table, from random mutations
 * of three base node shapes, and from recorded listing fixtures. The helpers build JSON by plain
 * text joining, so duplicate keys, odd orders and invalid values can be written verbatim.
 */
#include "engine/output/ResticNodeLineReader.hpp"
#include "engine/output/ResticJSONStream.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <utility>

namespace stowlark {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>; // key and value, as JSON

// Joins members into JSON text with no escaping or checking: each key is wrapped in quotes as
// given and each value is pasted raw, so a value may hold several members or broken JSON on
// purpose. An empty list gives "{}".
std::string objectText(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // The comma goes in only once text holds more than the opening brace. For
        // {{"a","1"},{"b","2"}}, the size is 1 before the first member, so no comma is added, and
        // the result is {"a":1,"b":2}.
        text += fmt::format("{}\"{}\":{}", text.size() > 1 ? "," : "", key, value);
    }
    return text + "}";
}

// A node line as restic 0.19 writes it.
Members fileNode() {
    // Values are JSON text: the raw literals keep the quotes on string values, and numbers stay
    // bare. The line carries both message_type and struct_type, and it has every optional field,
    // so each one can be swapped out by nodeWith.
    return {{"name", R"("a.txt")"},
            {"type", R"("file")"},
            {"path", R"("/home/alice/a.txt")"},
            {"uid", "1000"},
            {"gid", "1000"},
            {"size", "512"},
            {"mode", "420"},
            {"permissions", R"("-rw-r--r--")"},
            {"mtime", R"("2025-03-01T09:58:00.123456789+01:00")"},
            {"atime", R"("2025-03-01T09:58:00Z")"},
            {"ctime", R"("2025-03-01T09:58:00.5Z")"},
            {"inode", "1313"},
            {"linktarget", R"("b.txt")"},
            {"message_type", R"("node")"},
            {"struct_type", R"("node")"}};
}

// Replaces the value of every member whose key matches and adds nothing when the key is absent.
// Because the value is pasted raw, a value such as "first","name":"second" injects extra members
// after the one it replaces.
std::string nodeWith(std::string_view key, std::string_view value) {
    auto members = fileNode();
    for (auto& member : members) {
        if (member.first == key) {
            member.second = value;
        }
    }
    return objectText(members);
}

// Gathers everything a stream reports for one line, so that the defaulted == can compare the
// direct and general readings in one step.
struct Decoded {
    std::vector<ResticMessage> messages;
    std::int64_t malformed = 0;
    std::map<std::string, std::int64_t> unrecognized;
    bool operator==(const Decoded&) const = default;
};

// Uses a fresh stream per call, so no state from an earlier line can affect the outcome. The line
// gets its closing newline, as each line of restic's output ends with one.
Decoded decode(std::string_view line, ResticJSONStream::NodeReading reading) {
    ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength, reading);
    Decoded decoded;
    decoded.messages = stream.consume(std::string(line) + "\n");
    decoded.malformed = stream.malformedLineCount();
    decoded.unrecognized = stream.unrecognizedTypes();
    return decoded;
}

// The failure text shows only message counts and malformed counts. A difference in contents or in
// the unrecognized-type tallies shows up only as a false comparison.
void expectSameBothWays(std::string_view line) {
    const auto direct = decode(line, ResticJSONStream::NodeReading::direct);
    const auto general = decode(line, ResticJSONStream::NodeReading::general);
    EXPECT_TRUE(direct == general)
        << "messages " << direct.messages.size() << " vs " << general.messages.size()
        << ", malformed " << direct.malformed << " vs " << general.malformed;
}

// readDirectly marks whether readNodeLine itself yields a node. When it is false, the stream in
// direct mode must still reach exactly what the general decoder reaches, whether that is a node, a
// dropped line or unrecognized text.
TEST(ResticNodeLineReaderTest, DecodesTrickyLinesAsTheGeneralDecoderDoes) {
    struct Case {
        const char* label;
        std::string line;
        bool readDirectly; // the direct reader, not the general decoder, gives the node
    };
    // The rows probe each field's integer range separately. size takes any signed 64-bit value,
    // mode takes 0 to 4294967295 and rejects -0, and inode takes any unsigned 64-bit value. Other
    // rows cover escapes, UTF-8, nulls, duplicate keys, which type key decides, and syntax errors
    // around and inside the object.
    const std::vector<Case> cases = {
        {"restic 0.19 node", objectText(fileNode()), true},
        {"restic 0.14 node, struct_type only",
         R"({"name":"src","type":"dir","path":"/src","uid":0,"gid":0,"mode":2147484141,)"
         R"("permissions":"drwxr-xr-x","mtime":"2026-12-12T18:21:03.563855575Z",)"
         R"("atime":"2026-12-12T18:21:03.563855575Z","ctime":"2026-12-12T18:21:03.563855575Z",)"
         R"("struct_type":"node"})",
         true},
        {"minimal node", R"({"name":"a","type":"x","path":"/a","message_type":"node"})", true},
        {"white space everywhere",
         " { \"name\" :\t\"a\" ,\r\"type\":\"file\" , \"path\" : \"/a\" , \"uid\" : -7 , "
         "\"struct_type\" : \"node\" } ",
         true},
        {"keys in another order",
         R"({"struct_type":"node","inode":5,"path":"/a","type":"file","name":"a"})", true},
        {"escapes in values", nodeWith("name", R"("a\"b\\c\/d\b\f\n\r\t")"), true},
        {"unicode escapes", nodeWith("name", R"("\u00e9\u20AC\u0000\u001f\u007f")"), true},
        {"surrogate pair", nodeWith("path", R"("/\ud83d\ude00/\uD834\uDD1E")"), true},
        {"Go's escapes of <, > and &", nodeWith("name", R"("\u003cb\u003e \u0026")"), true},
        {"raw UTF-8 of every length", nodeWith("name", "\"é € 😀 \x7f\""), true},
        {"lone high surrogate", nodeWith("name", R"("\ud83d")"), false},
        {"high surrogate then a letter", nodeWith("name", R"("\ud83dx\ude00")"), false},
        {"high surrogate then another high", nodeWith("name", R"("\ud83d\ud83d")"), false},
        {"lone low surrogate", nodeWith("name", R"("\ude00")"), false},
        {"short unicode escape", nodeWith("name", R"("\u12")"), false},
        {"unknown escape", nodeWith("name", R"("\x41")"), false},
        {"raw control character", nodeWith("name", "\"a\tb\""), false},
        {"raw surrogate in UTF-8", nodeWith("name", "\"\xed\xa0\x80\""), false},
        {"overlong UTF-8", nodeWith("name", "\"\xc0\xaf\""), false},
        {"UTF-8 above U+10FFFF", nodeWith("name", "\"\xf4\x90\x80\x80\""), false},
        {"truncated UTF-8", nodeWith("name", "\"\xe2\x82\""), false},
        {"escaped date", nodeWith("mtime", R"("2025-03-01T09:58:00\u005a")"), true},
        {"escaped key", R"({"na\u006de":"a","type":"x","path":"/a","struct_type":"node"})", false},
        {"escaped message type", R"({"name":"a","type":"x","path":"/a","struct_type":"no\u0064e"})",
         false},
        {"integer field given 2.5", nodeWith("uid", "2.5"), false},
        {"integer field given 2.0", nodeWith("uid", "2.0"), false},
        {"integer field given 1e3", nodeWith("size", "1e3"), false},
        {"integer field given 1E+3", nodeWith("size", "1E+3"), false},
        {"integer field given -0", nodeWith("uid", "-0"), true},
        {"negative size", nodeWith("size", "-12"), true},
        {"smallest 64-bit integer", nodeWith("size", "-9223372036854775808"), true},
        {"below the smallest 64-bit integer", nodeWith("size", "-9223372036854775809"), false},
        {"largest 64-bit integer", nodeWith("size", "9223372036854775807"), true},
        {"above the largest 64-bit integer", nodeWith("size", "9223372036854775808"), false},
        {"mode with bit 31", nodeWith("mode", "2147484141"), true},
        {"largest mode", nodeWith("mode", "4294967295"), true},
        {"mode above 32 bits", nodeWith("mode", "4294967296"), false},
        {"negative mode", nodeWith("mode", "-1"), false},
        {"mode -0", nodeWith("mode", "-0"), false},
        {"mode 4.0", nodeWith("mode", "4.0"), false},
        {"largest inode", nodeWith("inode", "18446744073709551615"), true},
        {"inode above 64 bits", nodeWith("inode", "18446744073709551616"), false},
        {"negative inode", nodeWith("inode", "-5"), false},
        {"leading zero", nodeWith("uid", "01"), false},
        {"lone minus", nodeWith("uid", "-"), false},
        {"huge number in another key", nodeWith("struct_type", "\"node\",\"x\":1e999"), false},
        {"long integer in another key",
         nodeWith("struct_type", "\"node\",\"x\":" + std::string(400, '9')), false},
        {"string for an integer", nodeWith("size", R"("12")"), false},
        {"number for a string", nodeWith("name", "12"), false},
        {"boolean for a string", nodeWith("permissions", "true"), false},
        {"null optional members",
         R"({"name":"a","type":"x","path":"/a","uid":null,"gid":null,"size":null,"mode":null,)"
         R"("permissions":null,"mtime":null,"atime":null,"ctime":null,"inode":null,)"
         R"("linktarget":null,"struct_type":"node"})",
         true},
        {"null required member", nodeWith("name", "null"), false},
        {"missing required member", R"({"name":"a","type":"x","struct_type":"node"})", false},
        {"bad date", nodeWith("mtime", R"("2025-02-30T00:00:00Z")"), false},
        {"date with ten fraction digits", nodeWith("atime", R"("2025-03-01T09:58:00.1234567890Z")"),
         false},
        {"Go's zero time", nodeWith("mtime", R"("0001-01-01T00:00:00Z")"), true},
        {"duplicate key, the last kept", nodeWith("name", R"("first","name":"second")"), true},
        {"duplicate key, a bad one first", nodeWith("uid", R"(2.5,"uid":3)"), false},
        {"duplicate key, a bad one last", nodeWith("uid", R"(3,"uid":2.5)"), false},
        {"duplicate message type, the last not a node",
         nodeWith("message_type", R"("node","message_type":"status")"), false},
        {"message_type wins over struct_type", nodeWith("struct_type", R"("snapshot")"), false},
        {"null message_type", nodeWith("message_type", "null"), false},
        {"struct_type only, message_type a status", nodeWith("message_type", R"("status")"), false},
        {"no type at all", R"({"name":"a","type":"x","path":"/a"})", false},
        {"other members of every kind",
         nodeWith("inode", R"(1,"a":true,"b":false,"c":null,"d":-0,"e":"\u00e9","f":0)"), true},
        {"nested array elsewhere", nodeWith("inode", R"(1,"tags":["x"])"), false},
        {"nested object elsewhere", nodeWith("inode", R"(1,"extra":{"a":1})"), false},
        {"trailing comma", nodeWith("inode", "1,"), false},
        {"missing comma", R"({"name":"a" "type":"x","path":"/a","struct_type":"node"})", false},
        {"missing colon", R"({"name" "a","type":"x","path":"/a","struct_type":"node"})", false},
        {"unquoted key", R"({name:"a","type":"x","path":"/a","struct_type":"node"})", false},
        {"text after the object", objectText(fileNode()) + "x", false},
        {"second object after the first", objectText(fileNode()) + "{}", false},
        {"unterminated string", R"({"name":"a,"type":"x","path":"/a","struct_type":"node"})",
         false},
        {"truncated line", objectText(fileNode()).substr(0, 100), false},
        {"misspelt literal", nodeWith("linktarget", "nul"), false},
        {"literal with a tail", nodeWith("linktarget", "nullx"), false},
        {"vertical tab inside", nodeWith("uid", "\v1"), false},
        {"byte order mark", "\xef\xbb\xbf" + objectText(fileNode()), false},
        {"comment", "/**/" + objectText(fileNode()), false},
        {"snapshot line",
         R"({"time":"2025-03-01T10:00:00Z","paths":["/a"],"struct_type":"snapshot"})", false},
        {"status line", R"({"message_type":"status","percent_done":0.5})", false},
        {"unknown type", R"({"message_type":"nodes","name":"a"})", false},
        {"empty object", "{}", false},
        {"array", "[1]", false},
    };
    // SCOPED_TRACE attaches each row's label to any failure inside the loop, so a failing row can
    // be identified.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expectSameBothWays(c.line);
        // This compares against the row's flag, independently of the two streams.
        EXPECT_EQ(readNodeLine(c.line).has_value(), c.readDirectly);
    }
}

TEST(ResticNodeLineReaderTest, DecodesValuesExactly) {
    const auto node = readNodeLine(nodeWith("name", R"("\ud83d\ude00 \u00e9\"")"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "\xf0\x9f\x98\x80 \xc3\xa9\"");
    EXPECT_EQ(node->uid, 1000);
    EXPECT_EQ(node->mode, 420u);
    // The line's mtime is 09:58:00.123456789+01:00. It must equal 08:58:00.123456789 UTC, so the
    // reader applies the offset and keeps all nine fraction digits.
    EXPECT_EQ(node->mtime, parseInternetDateTime("2025-03-01T08:58:00.123456789Z", true));
    EXPECT_EQ(node->linkTarget, "b.txt");
}

// mutated is a node line with a few changes of the kinds that decide acceptance: values
// swapped for awkward ones, members dropped, doubled, reordered or renamed, and stray bytes.
std::string mutated(std::mt19937& random, const std::vector<Members>& bases) {
    // A pool of raw JSON values. It includes each integer limit used by the fields together with
    // the value one past it, non-integer numbers, literals, nested values, strings with good and
    // bad escapes or bytes, and both valid and invalid dates; 2025-02-29 is invalid because 2025
    // is not a leap year.
    static const std::vector<std::string> values = {"0",
                                                    "-0",
                                                    "1",
                                                    "-1",
                                                    "2.5",
                                                    "2.0",
                                                    "1e2",
                                                    "1E-2",
                                                    "-1.5e300",
                                                    "1e999",
                                                    "01",
                                                    "-",
                                                    "4294967295",
                                                    "4294967296",
                                                    "9223372036854775807",
                                                    "9223372036854775808",
                                                    "-9223372036854775808",
                                                    "-9223372036854775809",
                                                    "18446744073709551615",
                                                    "18446744073709551616",
                                                    "123456789012345678901",
                                                    "true",
                                                    "false",
                                                    "null",
                                                    "[]",
                                                    "{}",
                                                    R"(["x"])",
                                                    R"({"a":1})",
                                                    R"("")",
                                                    R"("node")",
                                                    R"("snapshot")",
                                                    R"("no\u0064e")",
                                                    R"("\ud83d\ude00")",
                                                    R"("\ud83d")",
                                                    R"("\ude00")",
                                                    R"("\u00e9\"\\\/\b\f\n\r\t")",
                                                    "\"\xc3\xa9\"",
                                                    "\"\xed\xa0\x80\"",
                                                    "\"\xc3\"",
                                                    "\"a\x01\"",
                                                    R"("\x")",
                                                    R"("2025-03-01T09:58:00Z")",
                                                    R"("2025-03-01T09:58:00.123456789-23:59")",
                                                    R"("0001-01-01T00:00:00Z")",
                                                    R"("9999-12-31T23:59:59.999999999Z")",
                                                    R"("2025-02-29T00:00:00Z")",
                                                    R"("2025-03-01T09:58:00.1234567890Z")",
                                                    R"("2025-03-01 09:58:00Z")"};
    static const std::vector<std::string> keys = {
        "name",        "type",  "path",       "uid",   "gid",         "size",       "mode",
        "permissions", "mtime", "atime",      "ctime", "inode",       "linktarget", "message_type",
        "struct_type", "other", "na\\u006de", "Name",  "name\\u0000", "link_target"};
    // Single bytes for corrupting the finished text: structural characters, whitespace, characters
    // that start numbers and literals, and some high bytes.
    static const std::string strayBytes = "{}[]\",:\\ \t\v-0e.nul\x7f\xc3\xa9\xed\xf0";
    auto members = bases[random() % bases.size()];
    // Returns a value in [0, count). count must be non-zero, which is why the loop below stops
    // once members is empty.
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    // Between one and three changes are made to each line.
    const int changes = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < changes && !members.empty(); ++i) {
        // Cases 0 and 1 both replace a value, so a value swap comes up 2 times in 6, twice as
        // often as each other kind of change.
        switch (pick(6)) {
        case 0:
        case 1:
            members[pick(members.size())].second = values[pick(values.size())];
            break;
        case 2:
            // An erase can leave the list empty. The loop condition then ends the changes before
            // pick(0) could be called.
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size())));
            break;
        case 3:
            // Insertion lands before an existing position and never at the end. A key already
            // present makes a duplicate, which exercises the duplicate-key rules.
            members.insert(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size())),
                           {keys[pick(keys.size())], values[pick(values.size())]});
            break;
        case 4:
            // Both positions are picked independently, so they may be the same, and the swap then
            // changes nothing.
            std::swap(members[pick(members.size())], members[pick(members.size())]);
            break;
        default:
            // Renaming keeps the value, so a value can move to a field of a different type, or the
            // type key itself can disappear.
            members[pick(members.size())].first = keys[pick(keys.size())];
        }
    }
    auto text = objectText(members);
    // One line in four gets a single-byte corruption by replacement, insertion or deletion.
    // pick(text.size()) is always valid because objectText returns at least "{}".
    if (pick(4) == 0) {
        const std::size_t at = pick(text.size());
        const char byte = strayBytes[pick(strayBytes.size())];
        switch (pick(3)) {
        case 0:
            text[at] = byte;
            break;
        case 1:
            text.insert(at, 1, byte);
            break;
        default:
            text.erase(at, 1);
        }
    }
    return text;
}

TEST(ResticNodeLineReaderTest, MutatedNodeLinesDecodeAsTheGeneralDecoderDoes) {
    // A file as restic 0.19 lists it, a folder without size or struct_type, and a file as
    // restic 0.14 lists it, with struct_type only.
    const auto without = [](std::initializer_list<std::string_view> keys) {
        // Copies fileNode and removes every member whose key is listed.
        auto members = fileNode();
        std::erase_if(members, [&](const auto& member) {
            return std::find(keys.begin(), keys.end(), member.first) != keys.end();
        });
        return members;
    };
    const std::vector<Members> bases = {fileNode(), without({"size", "struct_type"}),
                                        without({"message_type", "inode"})};

    // A fixed seed makes the 5000 lines the same on every run, so a failing line, printed by
    // SCOPED_TRACE, can be reproduced.
    std::mt19937 random(20261212);
    int readDirectly = 0;
    constexpr int lines = 5000;
    for (int i = 0; i < lines; ++i) {
        const auto line = mutated(random, bases);
        SCOPED_TRACE(line);
        expectSameBothWays(line);
        readDirectly += readNodeLine(line).has_value() ? 1 : 0;
        // Stops at the first failing line rather than reporting thousands of similar ones.
        if (HasFailure()) {
            break;
        }
    }
    // Both outcomes are exercised in quantity.
    EXPECT_GT(readDirectly, lines / 10);
    // With 5000 lines, more than 500 and fewer than 4500 must be accepted by readNodeLine;
    // otherwise the mutations would be too mild or too harsh to test both paths.
    EXPECT_LT(readDirectly, lines * 9 / 10);
}

// Feeds each whole recorded listing in one consume call. The stream built with the one-argument
// constructor is compared against one set explicitly to general reading. Unrecognized-type tallies
// are not compared here.
TEST(ResticNodeLineReaderTest, RecordedListingsDecodeAsTheGeneralDecoderDoes) {
    for (const char* fixture : {"restic-0.14/ls.stdout", "restic-0.19/ls.stdout"}) {
        SCOPED_TRACE(fixture);
        const auto bytes = test::readFile(test::fixturePath(fixture));
        ResticJSONStream direct(LineAccumulator::defaultMaximumLineLength);
        ResticJSONStream general(LineAccumulator::defaultMaximumLineLength,
                                 ResticJSONStream::NodeReading::general);
        // Vectors of ResticMessage are compared with ==, so order and contents must both match.
        EXPECT_TRUE(direct.consume(bytes) == general.consume(bytes));
        EXPECT_EQ(direct.malformedLineCount(), general.malformedLineCount());
    }
}

} // namespace
} // namespace stowlark
