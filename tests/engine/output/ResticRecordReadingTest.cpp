// The readers of restic's records, through the JSON message stream that is their one user.

#include "engine/output/ResticJSONStream.hpp"

#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <utility>

namespace stowlark {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>; // key and value, as JSON

// Joins members into JSON text with no escaping or checking, and pastes values raw. A comma is
// added only once text holds more than "{", so {{"a","1"}} becomes {"a":1}.
std::string objectText(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        text += fmt::format("{}\"{}\":{}", text.size() > 1 ? "," : "", key, value);
    }
    return text + "}";
}

// A node line as restic 0.19 writes it.
Members fileNode() {
    // Every optional field is set. mtime carries a +01:00 offset and ctime a half-second fraction,
    // which ReadsNodeValuesExactly relies on.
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

// Replaces every matching member's value and adds nothing for an absent key. A raw value can
// inject further members, which the duplicate-key rows use.
std::string nodeWith(std::string_view key, std::string_view value) {
    auto members = fileNode();
    for (auto& member : members) {
        if (member.first == key) {
            member.second = value;
        }
    }
    return objectText(members);
}

// Read is what one line gave: a message, a dropped line (a known type whose payload did not
// decode) or a line that is not a typed JSON object, passed on as unrecognized text.
enum class Read { message, dropped, unrecognized };

// read starts as dropped, and decodeOne leaves it so when the stream counts a malformed line yet
// yields no message. message holds whatever came out, including an Unrecognized record.
struct Decoded {
    Read read = Read::dropped;
    std::optional<ResticMessage> message;
};

// Classifies one line by the stream's counters. No malformed line means a message, and exactly one
// must come out. A malformed line plus a message means unrecognized text, passed on with an empty
// messageType. A malformed line and no message means dropped. A fresh stream per call keeps lines
// independent.
Decoded decodeOne(std::string_view line) {
    ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    const auto messages = test::decodeMessages(stream, std::string(line) + "\n");
    // A single line may give at most one message and count at most one malformed line.
    EXPECT_LE(messages.size(), 1u);
    EXPECT_LE(stream.malformedLineCount(), 1);
    Decoded decoded;
    if (!messages.empty()) {
        decoded.message = messages[0];
    }
    if (stream.malformedLineCount() == 0) {
        decoded.read = Read::message;
        EXPECT_EQ(messages.size(), 1u);
    } else if (!messages.empty()) {
        decoded.read = Read::unrecognized;
        const auto* unrecognized = messages[0].get_if<ResticMessage::Unrecognized>();
        // An Unrecognized record with an empty messageType is what separates a line that is not a
        // typed object from one that simply has an unknown type.
        EXPECT_TRUE(unrecognized != nullptr && unrecognized->messageType.empty());
    }
    return decoded;
}

// Each row names the expected outcome. "01" is unrecognized while "2.5" is dropped: a leading zero
// breaks the JSON itself, whereas 2.5 is well-formed JSON of the wrong kind for an integer field.
// An escaped message type still counts as a node because value escapes are decoded before
// matching, unlike keys. For duplicates, the last copy of a field wins, but any bad copy drops the
// line; for message_type, the first copy decides.
TEST(ResticRecordReadingTest, ReadsNodeLinesOfEveryShape) {
    struct Case {
        const char* label;
        std::string line;
        Read read;
    };
    // Short aliases keep the table rows readable.
    const auto node = Read::message;
    const auto dropped = Read::dropped;
    const auto unrecognized = Read::unrecognized;
    const std::vector<Case> cases = {
        {"restic 0.19 node", objectText(fileNode()), node},
        {"restic 0.14 node, struct_type only",
         R"({"name":"src","type":"dir","path":"/src","uid":0,"gid":0,"mode":2147484141,)"
         R"("permissions":"drwxr-xr-x","mtime":"2026-12-12T18:21:03.563855575Z",)"
         R"("atime":"2026-12-12T18:21:03.563855575Z","ctime":"2026-12-12T18:21:03.563855575Z",)"
         R"("struct_type":"node"})",
         node},
        {"minimal node", R"({"name":"a","type":"x","path":"/a","message_type":"node"})", node},
        {"white space everywhere",
         " { \"name\" :\t\"a\" ,\r\"type\":\"file\" , \"path\" : \"/a\" , \"uid\" : -7 , "
         "\"struct_type\" : \"node\" } ",
         node},
        {"keys in another order",
         R"({"struct_type":"node","inode":5,"path":"/a","type":"file","name":"a"})", node},
        {"escapes in values", nodeWith("name", R"("a\"b\\c\/d\b\f\n\r\t")"), node},
        {"unicode escapes", nodeWith("name", R"("\u00e9\u20AC\u0000\u001f\u007f")"), node},
        {"surrogate pair", nodeWith("path", R"("/\ud83d\ude00/\uD834\uDD1E")"), node},
        {"Go's escapes of <, > and &", nodeWith("name", R"("\u003cb\u003e \u0026")"), node},
        {"raw UTF-8 of every length", nodeWith("name", "\"é € 😀 \x7f\""), node},
        {"lone high surrogate", nodeWith("name", R"("\ud83d")"), unrecognized},
        {"high surrogate then a letter", nodeWith("name", R"("\ud83dx\ude00")"), unrecognized},
        {"high surrogate then another high", nodeWith("name", R"("\ud83d\ud83d")"), unrecognized},
        {"lone low surrogate", nodeWith("name", R"("\ude00")"), unrecognized},
        {"short unicode escape", nodeWith("name", R"("\u12")"), unrecognized},
        {"unknown escape", nodeWith("name", R"("\x41")"), unrecognized},
        {"raw control character", nodeWith("name", "\"a\tb\""), unrecognized},
        // Bytes that are not UTF-8 are read as ISO Latin-1, so the node is kept.
        {"raw surrogate in UTF-8", nodeWith("name", "\"\xed\xa0\x80\""), node},
        {"overlong UTF-8", nodeWith("name", "\"\xc0\xaf\""), node},
        {"UTF-8 above U+10FFFF", nodeWith("name", "\"\xf4\x90\x80\x80\""), node},
        {"truncated UTF-8", nodeWith("name", "\"\xe2\x82\""), node},
        {"escaped date", nodeWith("mtime", R"("2025-03-01T09:58:00\u005a")"), node},
        // Keys are matched as restic writes them: one spelt with escapes is another key.
        {"escaped key", R"({"na\u006de":"a","type":"x","path":"/a","struct_type":"node"})",
         dropped},
        {"escaped message type", R"({"name":"a","type":"x","path":"/a","struct_type":"no\u0064e"})",
         node},
        {"integer field given 2.5", nodeWith("uid", "2.5"), dropped},
        {"integer field given 2.0", nodeWith("uid", "2.0"), dropped},
        {"integer field given 1e3", nodeWith("size", "1e3"), dropped},
        {"integer field given 1E+3", nodeWith("size", "1E+3"), dropped},
        {"integer field given -0", nodeWith("uid", "-0"), node},
        {"negative size", nodeWith("size", "-12"), node},
        {"smallest 64-bit integer", nodeWith("size", "-9223372036854775808"), node},
        {"below the smallest 64-bit integer", nodeWith("size", "-9223372036854775809"), dropped},
        {"largest 64-bit integer", nodeWith("size", "9223372036854775807"), node},
        {"above the largest 64-bit integer", nodeWith("size", "9223372036854775808"), dropped},
        {"mode with bit 31", nodeWith("mode", "2147484141"), node},
        {"largest mode", nodeWith("mode", "4294967295"), node},
        {"mode above 32 bits", nodeWith("mode", "4294967296"), dropped},
        {"negative mode", nodeWith("mode", "-1"), dropped},
        {"mode -0", nodeWith("mode", "-0"), dropped},
        {"mode 4.0", nodeWith("mode", "4.0"), dropped},
        {"largest inode", nodeWith("inode", "18446744073709551615"), node},
        {"inode above 64 bits", nodeWith("inode", "18446744073709551616"), dropped},
        {"negative inode", nodeWith("inode", "-5"), dropped},
        {"leading zero", nodeWith("uid", "01"), unrecognized},
        {"lone minus", nodeWith("uid", "-"), dropped},
        // A value the node does not read is skipped by its brackets and quotes alone.
        {"huge number in another key", nodeWith("struct_type", "\"node\",\"x\":1e999"), node},
        {"long integer in another key",
         nodeWith("struct_type", "\"node\",\"x\":" + std::string(400, '9')), node},
        {"string for an integer", nodeWith("size", R"("12")"), dropped},
        {"number for a string", nodeWith("name", "12"), dropped},
        {"boolean for a string", nodeWith("permissions", "true"), dropped},
        {"null optional members",
         R"({"name":"a","type":"x","path":"/a","uid":null,"gid":null,"size":null,"mode":null,)"
         R"("permissions":null,"mtime":null,"atime":null,"ctime":null,"inode":null,)"
         R"("linktarget":null,"struct_type":"node"})",
         node},
        {"null required member", nodeWith("name", "null"), dropped},
        {"missing required member", R"({"name":"a","type":"x","struct_type":"node"})", dropped},
        {"bad date", nodeWith("mtime", R"("2025-02-30T00:00:00Z")"), dropped},
        {"date with ten fraction digits", nodeWith("atime", R"("2025-03-01T09:58:00.1234567890Z")"),
         dropped},
        {"Go's zero time", nodeWith("mtime", R"("0001-01-01T00:00:00Z")"), node},
        {"duplicate key, the last kept", nodeWith("name", R"("first","name":"second")"), node},
        {"duplicate key, a bad one first", nodeWith("uid", R"(2.5,"uid":3)"), dropped},
        {"duplicate key, a bad one last", nodeWith("uid", R"(3,"uid":2.5)"), dropped},
        {"duplicate message type, the first decides",
         nodeWith("message_type", R"("node","message_type":"status")"), node},
        {"message_type wins over struct_type", nodeWith("struct_type", R"("snapshot")"), node},
        {"null message_type", nodeWith("message_type", "null"), unrecognized},
        {"no type at all", R"({"name":"a","type":"x","path":"/a"})", unrecognized},
        {"other members of every kind",
         nodeWith("inode", R"(1,"a":true,"b":false,"c":null,"d":-0,"e":"\u00e9","f":0)"), node},
        {"nested array elsewhere", nodeWith("inode", R"(1,"tags":["x"])"), node},
        {"nested object elsewhere", nodeWith("inode", R"(1,"extra":{"a":[1,{"b":2}]})"), node},
        {"trailing comma", nodeWith("inode", "1,"), unrecognized},
        {"missing comma", R"({"name":"a" "type":"x","path":"/a","struct_type":"node"})",
         unrecognized},
        {"missing colon", R"({"name" "a","type":"x","path":"/a","struct_type":"node"})",
         unrecognized},
        {"unquoted key", R"({name:"a","type":"x","path":"/a","struct_type":"node"})", unrecognized},
        {"text after the object", objectText(fileNode()) + "x", unrecognized},
        {"second object after the first", objectText(fileNode()) + "{}", unrecognized},
        {"unterminated string", R"({"name":"a,"type":"x","path":"/a","struct_type":"node"})",
         unrecognized},
        {"truncated line", objectText(fileNode()).substr(0, 100), unrecognized},
        {"misspelt literal", nodeWith("linktarget", "nul"), dropped},
        {"literal with a tail", nodeWith("linktarget", "nullx"), dropped},
        {"byte order mark", "\xef\xbb\xbf" + objectText(fileNode()), unrecognized},
        {"comment", "/**/" + objectText(fileNode()), unrecognized},
        {"empty object", "{}", unrecognized},
        {"array", "[1]", unrecognized},
    };
    // Rows expecting a message must also yield a ResticNode. The ASSERT ends the test at the first
    // row that does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = decodeOne(c.line);
        EXPECT_EQ(decoded.read, c.read);
        if (c.read == Read::message) {
            ASSERT_TRUE(decoded.message && decoded.message->is<ResticNode>());
        }
    }
}

TEST(ResticRecordReadingTest, ReadsNodeValuesExactly) {
    // Falls back to a default ResticNode when the line gives no node, so the comparison fails
    // cleanly instead of dereferencing an empty optional.
    const auto read = [](const std::string& line) {
        const auto decoded = decodeOne(line);
        EXPECT_TRUE(decoded.message && decoded.message->is<ResticNode>());
        return decoded.message && decoded.message->is<ResticNode>()
                   ? *decoded.message->get_if<ResticNode>()
                   : ResticNode();
    };
    // The expected mtime is the line's 09:58:00.123456789+01:00 given as 08:58 UTC with all nine
    // fraction digits kept. The name is the decoded UTF-8 of the surrogate pair, é and a quote.
    ResticNode expected("\xf0\x9f\x98\x80 \xc3\xa9\"", "file", "/home/alice/a.txt", 512,
                        "-rw-r--r--", parseInternetDateTime("2025-03-01T08:58:00.123456789Z", true),
                        "b.txt");
    expected.uid = 1000;
    expected.gid = 1000;
    expected.mode = 420u;
    expected.atime = parseInternetDateTime("2025-03-01T09:58:00Z", true);
    expected.ctime = parseInternetDateTime("2025-03-01T09:58:00.5Z", true);
    expected.inode = 1313u;
    EXPECT_EQ(read(nodeWith("name", R"("\ud83d\ude00 \u00e9\"")")), expected);

    // The lone high byte is not valid UTF-8, so it is taken as Latin-1 and comes out as the
    // two-byte UTF-8 sequence shown.
    EXPECT_EQ(read(nodeWith("name", "\"caf\xe9\"")).name, "caf\xc3\xa9");
    // With a duplicate name, the value written last is the one kept.
    EXPECT_EQ(read(nodeWith("name", R"("first","name":"second")")).name, "second");
    // The top of mode's range, 2^32 − 1, is kept exactly, without wrapping.
    EXPECT_EQ(read(nodeWith("mode", "4294967295")).mode, 4294967295u);
    // The minimum signed 64-bit value is read without overflow.
    EXPECT_EQ(read(nodeWith("size", "-9223372036854775808")).size,
              std::numeric_limits<std::int64_t>::min());
    // Year 1 at midnight UTC maps to Date::min().
    EXPECT_EQ(read(nodeWith("mtime", R"("0001-01-01T00:00:00Z")")).mtime, Date::min());
    // A null uid counts the same as an absent one, so every optional field of this node is empty.
    const auto bare =
        read(R"({"name":"a","type":"x","path":"/a","uid":null,"struct_type":"node"})");
    EXPECT_EQ(bare,
              ResticNode("a", "x", "/a", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

// Three shapes of item error are covered. An error object that is empty or holds other fields
// gives an empty Detail, and message() then reports "unknown error". An object with a message
// member keeps that text raw in Detail. A message on the line itself fills messageText and leaves
// no Detail.
TEST(ResticRecordReadingTest, ReadsTheThreeShapesOfAnItemError) {
    struct Case {
        const char* label;
        std::string line;
        std::optional<ResticItemError::Detail> detail;
        std::optional<std::string> messageText;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"restic 0.14, nothing known",
         R"({"message_type":"error","error":{},"during":"archival","item":"/a"})",
         ResticItemError::Detail{}, std::nullopt, "unknown error"},
        {"restic 0.14, a Go error value",
         R"({"message_type":"error","error":{"Op":"open","Path":"/a","Err":13},"during":"archival","item":"/a"})",
         ResticItemError::Detail{}, std::nullopt, "unknown error"},
        {"restic 0.17 on, a message inside",
         R"({"message_type":"error","error":{"message":" open /a: permission denied\n"},"during":"archival","item":"/a"})",
         ResticItemError::Detail{" open /a: permission denied\n"}, std::nullopt,
         "open /a: permission denied"},
        {"a message on the line itself",
         R"({"message_type":"error","message":"bad pack","during":"check","item":"/a"})",
         std::nullopt, "bad pack", "bad pack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = decodeOne(c.line);
        ASSERT_TRUE(decoded.message && decoded.message->is<ResticItemError>());
        const auto& error = *decoded.message->get_if<ResticItemError>();
        EXPECT_EQ(error.error, c.detail);
        EXPECT_EQ(error.messageText, c.messageText);
        EXPECT_EQ(error.item, "/a");
        // message() trims the stored text: " open /a: permission denied\n" is reported without its
        // leading space or trailing newline.
        EXPECT_EQ(error.message(), c.message);
    }
    // An error given as a string, or a message given as a number, does not decode, so the error
    // line is dropped rather than passed on.
    EXPECT_EQ(decodeOne(R"({"message_type":"error","error":"boom","item":"/a"})").read,
              Read::dropped);
    EXPECT_EQ(decodeOne(R"({"message_type":"error","error":{"message":5}})").read, Read::dropped);
}

// Every field is given a distinct value, so a field read into the wrong member would show as a
// mismatch.
TEST(ResticRecordReadingTest, ReadsEveryFieldOfStatusSummaryAndSnapshot) {
    const auto status =
        decodeOne(R"({"message_type":"status","seconds_elapsed":12,"seconds_remaining":30,)"
                  R"("percent_done":0.25,"total_files":40,"files_done":10,"files_restored":1,)"
                  R"("files_skipped":2,"total_bytes":4000,"bytes_done":1000,"bytes_restored":3,)"
                  R"("bytes_skipped":4,"error_count":1,"current_files":["/a","/b"]})");
    ResticStatus expectedStatus;
    expectedStatus.percentDone = 0.25;
    expectedStatus.totalFiles = 40;
    expectedStatus.totalBytes = 4000;
    expectedStatus.filesDone = 10;
    expectedStatus.bytesDone = 1000;
    expectedStatus.currentFiles = std::vector<std::string>{"/a", "/b"};
    expectedStatus.errorCount = 1;
    expectedStatus.secondsElapsed = 12;
    expectedStatus.secondsRemaining = 30;
    expectedStatus.filesRestored = 1;
    expectedStatus.bytesRestored = 3;
    expectedStatus.filesSkipped = 2;
    expectedStatus.bytesSkipped = 4;
    EXPECT_EQ(status.message, ResticMessage::status(expectedStatus));

    const auto summary = decodeOne(
        R"({"message_type":"summary","files_new":1,"files_changed":2,"files_unmodified":3,)"
        R"("dirs_new":4,"dirs_changed":5,"dirs_unmodified":6,"data_blobs":7,"tree_blobs":8,)"
        R"("data_added":9,"data_added_packed":10,"total_files_processed":11,)"
        R"("total_bytes_processed":12,"total_duration":1.5,)"
        R"("backup_start":"2025-03-01T10:00:00+01:00","backup_end":"2025-03-01T09:00:01Z",)"
        R"("snapshot_id":"abc","total_files":13,"files_restored":14,"files_skipped":15,)"
        R"("total_bytes":16,"bytes_restored":17,"bytes_skipped":18,"num_errors":19,)"
        R"("broken_packs":["p1"],"suggest_repair_index":true,"suggest_prune":false})");
    // Aggregate initialization follows the member order of ResticSummary. backup_start at
    // 10:00+01:00 is expected as 09:00 UTC.
    const ResticSummary expectedSummary{1,
                                        2,
                                        3,
                                        4,
                                        5,
                                        6,
                                        7,
                                        8,
                                        9,
                                        10,
                                        11,
                                        12,
                                        1.5,
                                        parseInternetDateTime("2025-03-01T09:00:00Z", false),
                                        parseInternetDateTime("2025-03-01T09:00:01Z", false),
                                        "abc",
                                        13,
                                        14,
                                        15,
                                        16,
                                        17,
                                        18,
                                        19,
                                        std::vector<std::string>{"p1"},
                                        true,
                                        false};
    EXPECT_EQ(summary.message, ResticMessage::summary(expectedSummary));

    // A snapshot line with a nested summary. The null tags must come out empty, and the summary
    // holds only files_new, with every other field left at its default.
    const auto snapshot = decodeOne(
        R"({"time":"2025-03-01T10:00:00Z","parent":"p","tree":"t","paths":["/a"],)"
        R"("hostname":"h","username":"u","uid":1,"gid":2,"tags":null,)"
        R"("program_version":"restic 0.19.1","summary":{"files_new":3},"id":"0123456789",)"
        R"("short_id":"01234567","message_type":"snapshot","struct_type":"snapshot"})");
    ResticSummary snapshotSummary;
    snapshotSummary.filesNew = 3;
    // The std::nullopt argument is the one standing for the null tags. uid, gid and programVersion
    // are set below because the constructor does not take them.
    ResticSnapshot expectedSnapshot("0123456789", "01234567",
                                    *parseInternetDateTime("2025-03-01T10:00:00Z", false), "t",
                                    {"/a"}, "h", "u", std::nullopt, "p", snapshotSummary);
    expectedSnapshot.uid = 1;
    expectedSnapshot.gid = 2;
    expectedSnapshot.programVersion = "restic 0.19.1";
    EXPECT_EQ(snapshot.message, ResticMessage::snapshot(expectedSnapshot));
}

TEST(ResticRecordReadingTest, AReusedMessageCarriesNothingOverFromTheLineBefore) {
    // The stream decodes every line into the same message: fields a line does not carry
    // must come out absent, whatever the line before held.
    const std::string full = objectText(fileNode());
    // The lines alternate so that each checked message follows one holding more. bare follows
    // full, quiet follows busy, idle follows quiet, and bare follows a status line.
    const std::string bare = R"({"name":"b","type":"dir","path":"/b","struct_type":"node"})";
    const std::string busy =
        R"({"message_type":"status","percent_done":0.5,"current_files":["/x","/y"]})";
    const std::string quiet = R"({"message_type":"status","current_files":["/z"]})";
    const std::string idle = R"({"message_type":"status"})";
    // All six lines are decoded in one call, so one stream sees them in sequence.
    const auto messages = test::decodeMessages(full + "\n" + bare + "\n" + busy + "\n" + quiet +
                                               "\n" + idle + "\n" + bare + "\n");
    // Every line must give exactly one message, with none dropped.
    ASSERT_EQ(messages.size(), 6u);
    const ResticNode bareNode("b", "dir", "/b", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt);
    // None of full's optional fields may survive into the bare node.
    EXPECT_EQ(messages[1], ResticMessage::node(bareNode));
    ResticStatus quietStatus;
    quietStatus.currentFiles = std::vector<std::string>{"/z"};
    // current_files must be exactly ["/z"], not merged with busy's list, and percentDone must be
    // absent.
    EXPECT_EQ(messages[3], ResticMessage::status(quietStatus));
    // A status line with no fields must equal a default status.
    EXPECT_EQ(messages[4], ResticMessage::status({}));
    // Switching from a status back to a node must leave no trace of the earlier node fields.
    EXPECT_EQ(messages[5], ResticMessage::node(bareNode));
}

// mutated is a node line with a few changes of the kinds that decide acceptance: values
// swapped for awkward ones, members dropped, doubled, reordered or renamed, and stray bytes.
std::string mutated(std::mt19937& random, const std::vector<Members>& bases) {
    // A smaller pool than the one used for the direct-reader comparison, still holding limit
    // values, bad escapes and bad bytes, valid and invalid dates, and nested values.
    static const std::vector<std::string> values = {"0",
                                                    "-0",
                                                    "1",
                                                    "-1",
                                                    "2.5",
                                                    "1e2",
                                                    "1e999",
                                                    "01",
                                                    "-",
                                                    "4294967296",
                                                    "9223372036854775808",
                                                    "18446744073709551616",
                                                    "true",
                                                    "null",
                                                    "[]",
                                                    "{}",
                                                    R"(["x"])",
                                                    R"({"a":1})",
                                                    R"("")",
                                                    R"("node")",
                                                    R"("snapshot")",
                                                    R"("no\u0064e")",
                                                    R"("\ud83d")",
                                                    R"("\u00e9\"\\\/\b\f\n\r\t")",
                                                    "\"\xc3\xa9\"",
                                                    "\"\xed\xa0\x80\"",
                                                    "\"a\x01\"",
                                                    R"("\x")",
                                                    R"("2025-03-01T09:58:00Z")",
                                                    R"("0001-01-01T00:00:00Z")",
                                                    R"("2025-02-29T00:00:00Z")"};
    static const std::vector<std::string> keys = {
        "name",  "type",       "path",         "uid",         "mode",  "permissions", "mtime",
        "inode", "linktarget", "message_type", "struct_type", "other", "na\\u006de"};
    // Bytes to insert into the finished text: structural characters, whitespace, characters that
    // start numbers and literals, and some high bytes.
    static const std::string strayBytes = "{}[]\",:\\ \t\v-0e.nul\x7f\xc3\xa9\xed\xf0";
    // The base is chosen by random() % size. With the single base this test passes, it is always
    // fileNode.
    auto members = bases[random() % bases.size()];
    // Returns a value in [0, count). count must be non-zero, which is why the loop stops once
    // members is empty.
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const int changes = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < changes && !members.empty(); ++i) {
        // A five-way choice with no swap: cases 0 and 1 replace a value, so 2 changes in 5 are
        // value swaps.
        switch (pick(5)) {
        case 0:
        case 1:
            members[pick(members.size())].second = values[pick(values.size())];
            break;
        case 2:
            // An erase can empty the list, and the loop condition then stops before pick(0) is
            // called.
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size())));
            break;
        case 3:
            // Inserting before an existing position can duplicate a key already present.
            members.insert(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size())),
                           {keys[pick(keys.size())], values[pick(values.size())]});
            break;
        default:
            members[pick(members.size())].first = keys[pick(keys.size())];
        }
    }
    auto text = objectText(members);
    // One line in four gets one stray byte inserted, never appended after the closing brace, since
    // the position is below text.size().
    if (pick(4) == 0) {
        text.insert(pick(text.size()), 1, strayBytes[pick(strayBytes.size())]);
    }
    return text;
}

// Each line is decoded alone in a fresh stream, and then all lines are decoded together in one
// stream. Both readings must give the same messages and the same malformed count, which shows the
// stream's reuse of one message leaks nothing between lines.
TEST(ResticRecordReadingTest, MutatedLinesDecodeTheSameAloneAndAfterOthers) {
    std::mt19937 random(20261212);
    constexpr int lines = 3000;
    std::string all;
    std::vector<ResticMessage> alone;
    std::int64_t malformed = 0;
    for (int i = 0; i < lines; ++i) {
        // The braced list passes fileNode as the only base.
        const auto line = mutated(random, {fileNode()});
        SCOPED_TRACE(line);
        const auto decoded = decodeOne(line);
        if (decoded.message) {
            alone.push_back(*decoded.message);
        }
        // Dropped and unrecognized lines each count one malformed line, matching how decodeOne
        // classifies them.
        malformed += decoded.read == Read::message ? 0 : 1;
        all += line + "\n";
        if (HasFailure()) {
            return;
        }
    }
    // The lambda is generic, so message has a dependent type, and the template keyword is needed
    // before is<ResticNode>.
    const auto nodes = std::count_if(alone.begin(), alone.end(), [](const auto& message) {
        return message.template is<ResticNode>();
    });
    // With 3000 lines, more than 300 and fewer than 2700 must be nodes, so both accepted and
    // rejected lines are well represented.
    EXPECT_GT(nodes, lines / 10);
    EXPECT_LT(nodes, lines * 9 / 10);
    // One stream decodes every line into what the line before left: it must make no
    // difference.
    ResticJSONStream together(LineAccumulator::defaultMaximumLineLength);
    EXPECT_EQ(test::decodeMessages(together, all, 4096), alone);
    // The shared stream's malformed count must equal the sum of the per-line counts.
    EXPECT_EQ(together.malformedLineCount(), malformed);
}

} // namespace
} // namespace stowlark
