/*
 * Exercises ResticJSONStream, which gathers incoming bytes into lines, decodes each line as a
 * restic JSON message, and keeps counts of malformed lines and of unknown message types. Each test
 * feeds text to consume in chunks, or through the decodeMessages helpers, and then reads the
 * decoded messages and the stream's counters. finish flushes a last line that has no line feed.
 * Recorded fixtures from restic 0.14 and 0.19 are cut at several chunk sizes to show that chunk
 * boundaries do not change the result. decodeArray reads a whole snapshot listing at once and
 * reports errors by throwing StowlarkError.
 */
#include "engine/output/ResticJSONStream.hpp"

#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace stowlark {
namespace {

// Every stream below uses this default limit, except the two tests that set their own line limit.
constexpr auto maximum = LineAccumulator::defaultMaximumLineLength;

using test::decodeMessages;

// Appends a line feed so that the text arrives as one complete line.
std::vector<ResticMessage> decodeLine(const std::string& line, ResticJSONStream& stream) {
    return decodeMessages(stream, line + "\n");
}

TEST(ResticJSONStreamTest, DecodesEachKindOfLine) {
    struct Case {
        const char* label;
        std::string line;
        std::optional<ResticMessage> expected; // nothing: the line yields no message
        // The expected malformedLineCount after this single line.
        std::int64_t malformed;
        // The expected map from unknown message type to the number of times it was seen.
        std::map<std::string, std::int64_t> unrecognized;
    };
    // Each expected value sets only the fields its JSON line carries, and leaves the rest at their
    // defaults.
    ResticStatus status;
    status.percentDone = 0.5;
    status.filesDone = 3;
    ResticItemError itemError;
    // An empty Detail stands for the empty object in "error":{}.
    itemError.error = ResticItemError::Detail{};
    itemError.during = "archival";
    itemError.item = "/a";
    ResticVerboseStatus verbose;
    verbose.action = "new";
    verbose.dataSize = 5;
    ResticSummary summary;
    summary.numErrors = 0;
    // Text that is not a JSON object, or that has no string message_type, becomes an unrecognized
    // message with an empty type and counts as malformed. A known type with a member of the wrong
    // kind drops the whole line and counts as malformed. The initialized id and the exit_error
    // members are exceptions: a bad value there becomes empty, or code 1, without counting. Type
    // names must match in letter case. A type that differs only in case is not malformed, but it
    // is listed among the unrecognized types.
    const std::vector<Case> cases = {
        {"blank line", " \t\r", std::nullopt, 0, {}},
        {"plain text",
         "  Fatal: wrong password or no key found  ",
         ResticMessage::unrecognized("", "Fatal: wrong password or no key found"),
         1,
         {}},
        {"array", "[1,2]", ResticMessage::unrecognized("", "[1,2]"), 1, {}},
        {"empty object", "{}", ResticMessage::unrecognized("", "{}"), 1, {}},
        {"number type",
         R"({"message_type":3})",
         ResticMessage::unrecognized("", R"({"message_type":3})"),
         1,
         {}},
        {"no type",
         R"({"percent_done":1})",
         ResticMessage::unrecognized("", R"({"percent_done":1})"),
         1,
         {}},
        {"broken JSON",
         R"({"message_type":"status")",
         ResticMessage::unrecognized("", R"({"message_type":"status")"),
         1,
         {}},
        {"type in other letter case",
         R"({"message_type":"Status"})",
         ResticMessage::unrecognized("Status", R"({"message_type":"Status"})"),
         0,
         {{"Status", 1}}},
        {"status",
         R"({"message_type":"status","percent_done":0.5,"files_done":3,"x":[1]})",
         ResticMessage::status(status),
         0,
         {}},
        {"status with text percent",
         R"({"message_type":"status","percent_done":"50%"})",
         std::nullopt,
         1,
         {}},
        {"status with fractional count",
         R"({"message_type":"status","seconds_remaining":2.5})",
         std::nullopt,
         1,
         {}},
        {"status with text count",
         R"({"message_type":"status","total_files":"8"})",
         std::nullopt,
         1,
         {}},
        {"restic 0.14 item error",
         R"({"message_type":"error","error":{},"during":"archival","item":"/a"})",
         ResticMessage::itemError(itemError),
         0,
         {}},
        {"item error with text error",
         R"({"message_type":"error","error":"boom"})",
         std::nullopt,
         1,
         {}},
        {"verbose status",
         R"({"message_type":"verbose_status","action":"new","data_size":5})",
         ResticMessage::verboseStatus(verbose),
         0,
         {}},
        {"check summary",
         R"({"message_type":"summary","num_errors":0,"broken_packs":null})",
         ResticMessage::summary(summary),
         0,
         {}},
        {"summary with a bad date",
         R"({"message_type":"summary","backup_start":"2025-03-01 10:00:00"})",
         std::nullopt,
         1,
         {}},
        {"initialized",
         R"({"message_type":"initialized","id":"abc","repository":"/r"})",
         ResticMessage::initialized("abc", "/r"),
         0,
         {}},
        {"initialized with a number id",
         R"({"message_type":"initialized","id":5})",
         ResticMessage::initialized(std::nullopt, std::nullopt),
         0,
         {}},
        {"exit error",
         R"({"message_type":"exit_error","code":11,"message":"locked"})",
         ResticMessage::exitError(11, "locked"),
         0,
         {}},
        {"exit error without members",
         R"({"message_type":"exit_error"})",
         ResticMessage::exitError(1, ""),
         0,
         {}},
        {"exit error code 2.5",
         R"({"message_type":"exit_error","code":2.5})",
         ResticMessage::exitError(1, ""),
         0,
         {}},
        {"exit error code as text",
         R"({"message_type":"exit_error","code":"3"})",
         ResticMessage::exitError(1, ""),
         0,
         {}},
        {"exit error code out of range",
         R"({"message_type":"exit_error","code":1e12})",
         ResticMessage::exitError(1, ""),
         0,
         {}},
        {"exit error code 3.0",
         R"({"message_type":"exit_error","code":3.0})",
         ResticMessage::exitError(3, ""),
         0,
         {}},
        {"node without a path",
         R"({"message_type":"node","name":"a","type":"file"})",
         std::nullopt,
         1,
         {}},
        {"restic 0.14 node",
         R"({"name":"a","type":"file","path":"/a","struct_type":"node"})",
         ResticMessage::node(
             ResticNode("a", "file", "/a", std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
         0,
         {}},
        {"message_type wins over struct_type",
         R"({"message_type":"verbose_status","struct_type":"node"})",
         ResticMessage::verboseStatus({}),
         0,
         {}},
        {"snapshot without paths",
         R"({"message_type":"snapshot","id":"a","time":"2025-03-01T10:00:00Z"})",
         std::nullopt,
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new stream for each case, so the counters start at zero.
        ResticJSONStream stream(maximum);
        const auto messages = decodeLine(c.line, stream);
        if (c.expected) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], *c.expected);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_EQ(stream.malformedLineCount(), c.malformed);
        EXPECT_EQ(stream.unrecognizedTypes(), c.unrecognized);
        // For any one line, sawUnparseableOutput is true exactly when the line was malformed or
        // had an unknown type.
        EXPECT_EQ(stream.sawUnparseableOutput(), c.malformed > 0 || !c.unrecognized.empty());
    }
}

TEST(ResticJSONStreamTest, DecodesRecordedOutputOfBothVersions) {
    struct Case {
        const char* fixture;
        std::size_t messages;
        // The number of lines the stream counts as malformed for this fixture.
        std::int64_t malformed;
    };
    for (const auto& c : std::vector<Case>{
             {"restic-0.14/backup.stdout", 2, 0},
             {"restic-0.14/backup-incomplete.stdout", 2, 0},
             // three item errors and the plain warning
             {"restic-0.14/backup-incomplete.stderr", 4, 1},
             {"restic-0.14/ls.stdout", 10, 0},
             {"restic-0.14/locked.stderr", 4, 4},
             {"restic-0.19/backup.stdout", 3, 0},
             {"restic-0.19/backup-incomplete.stderr", 4, 1},
             {"restic-0.19/ls.stdout", 4, 0},
             {"restic-0.19/init.stdout", 1, 0},
             {"restic-0.19/restore.stdout", 2, 0},
             {"restic-0.19/check-damaged-pack.stdout", 2, 0},
         }) {
        SCOPED_TRACE(c.fixture);
        const auto bytes = test::readFile(test::fixturePath(c.fixture));
        // A chunk size of 1, of 7 and of the whole file must give the same result, which shows
        // that line splitting does not depend on where the reads are cut.
        for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
            ResticJSONStream stream(maximum);
            EXPECT_EQ(decodeMessages(stream, bytes, chunkSize).size(), c.messages);
            EXPECT_EQ(stream.malformedLineCount(), c.malformed);
            // No recorded fixture contains a message type the decoder does not know.
            EXPECT_TRUE(stream.unrecognizedTypes().empty());
        }
    }
}

TEST(ResticJSONStreamTest, ReadsTheFieldsRestic014Writes) {
    ResticJSONStream ls(maximum);
    const auto nodes =
        decodeMessages(ls, test::readFile(test::fixturePath("restic-0.14/ls.stdout")), 64);
    // In the 0.14 listing the snapshot comes first and its nodes follow.
    ASSERT_TRUE(nodes[0].is<ResticSnapshot>());
    EXPECT_EQ(nodes[0].get_if<ResticSnapshot>()->displayIdentifier(), "fd020d6a");
    const auto* folder = nodes[1].get_if<ResticNode>();
    ASSERT_NE(folder, nullptr);
    // The mode is compared as the number stored, and isDirectory is checked apart from it.
    EXPECT_EQ(folder->mode, 2147484141u);
    EXPECT_TRUE(folder->isDirectory());
    const auto* link = nodes[4].get_if<ResticNode>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind(), ResticNode::Kind::symlink);
    // The symlink fixture gives no target, so linkTarget stays empty.
    EXPECT_EQ(link->linkTarget, std::nullopt);
    EXPECT_EQ(link->mtime, parseInternetDateTime("2026-12-12T18:21:03.555855574Z", true));

    ResticJSONStream errors(maximum);
    const auto items = decodeMessages(
        errors, test::readFile(test::fixturePath("restic-0.14/backup-incomplete.stderr")), 4096);
    // The third message in this fixture is an item error.
    const auto* opened = items[2].get_if<ResticItemError>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->item, "/tmp/rfx/src/unreadable");
    EXPECT_EQ(opened->message(), "unknown error");
    // The plain warning line on stderr comes through as an unrecognized message with an empty
    // type. This is the one malformed line that the earlier test counts for this fixture.
    EXPECT_EQ(items[3], ResticMessage::unrecognized(
                            "", "Warning: at least one source file could not be read"));

    ResticJSONStream backup(maximum);
    const auto summary = decodeMessages(
        backup, test::readFile(test::fixturePath("restic-0.14/backup.stdout")), 4096)[1];
    ASSERT_TRUE(summary.is<ResticSummary>());
    // This is the same identifier that the ls listing shows above.
    EXPECT_EQ(summary.get_if<ResticSummary>()->snapshotID, "fd020d6a");
    // dataAddedPacked stays empty while dataAdded is read, so an unset field can be told apart
    // from a zero.
    EXPECT_EQ(summary.get_if<ResticSummary>()->dataAddedPacked, std::nullopt);
    EXPECT_EQ(summary.get_if<ResticSummary>()->dataAdded, 2997);
}

TEST(ResticJSONStreamTest, ALineSplitAcrossChunksArrivesWithItsLineFeed) {
    ResticJSONStream stream(maximum);
    std::vector<ResticMessage> messages;
    const auto keep = [&](const ResticMessage& message) { messages.push_back(message); };
    // The chunk ends inside the type string, so nothing can be decoded yet.
    stream.consume(R"({"message_type":"sta)", keep);
    EXPECT_TRUE(messages.empty());
    // The line is decoded only once its line feed arrives.
    stream.consume("tus\",\"percent_done\":1}\n", keep);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].is<ResticStatus>());
}

TEST(ResticJSONStreamTest, FinishDecodesTheLastLineOnce) {
    ResticJSONStream stream(maximum);
    std::vector<ResticMessage> messages;
    const auto keep = [&](const ResticMessage& message) { messages.push_back(message); };
    stream.consume(R"({"message_type":"exit_error","code":3})", keep);
    EXPECT_TRUE(messages.empty());
    // finish decodes the line that has no line feed.
    stream.finish(keep);
    EXPECT_EQ(messages, std::vector{ResticMessage::exitError(3, "")});
    // That line is not kept after finish, so a second call produces nothing more.
    stream.finish(keep);
    EXPECT_EQ(messages.size(), 1u);
}

TEST(ResticJSONStreamTest, DatesWithFractionsOffsetsOrNeither) {
    ResticJSONStream stream(maximum);
    const auto messages = decodeMessages(
        stream,
        "{\"message_type\":\"summary\",\"backup_start\":\"2025-03-01T10:00:00.123456789+01:00\"}\n"
        "{\"message_type\":\"summary\",\"backup_start\":\"2025-03-01T09:00:00Z\"}\n"
        "{\"message_type\":\"summary\",\"backup_start\":\"2025-03-01T09:00:00.1234567890Z\"}\n",
        4096);
    // The third date has ten fractional digits. That line is malformed and gives no message, so
    // only two messages arrive.
    ASSERT_EQ(messages.size(), 2u);
    const auto first = *messages[0].get_if<ResticSummary>()->backupStart;
    const auto second = *messages[1].get_if<ResticSummary>()->backupStart;
    // In UTC the first time is 09:00:00.123456789 and the second is 09:00:00, so they differ by
    // 123456789 ns.
    EXPECT_EQ(first - second, std::chrono::nanoseconds(123456789));
    EXPECT_EQ(stream.malformedLineCount(), 1);
}

TEST(ResticJSONStreamTest, AnOversizedLineOnlyShowsAsUnparseable) {
    // With a 64-byte limit the first line, over 100 bytes long, is too long. With 5-byte chunks
    // the limit is passed while the line is still arriving.
    ResticJSONStream stream(64);
    const auto messages =
        decodeMessages(stream,
                       R"({"message_type":"status","current_files":[")" + std::string(100, 'a') +
                           "\"]}\n{\"message_type\":\"status\"}\n",
                       5);
    // The second line still decodes after the oversized one.
    EXPECT_EQ(messages, std::vector{ResticMessage::status({})});
    // An oversized line is not counted as malformed; it only sets sawUnparseableOutput.
    EXPECT_EQ(stream.malformedLineCount(), 0);
    EXPECT_TRUE(stream.sawUnparseableOutput());
}

TEST(ResticJSONStreamTest, LinesOfSeveralMegabytesDecode) {
    const std::string file(3 * 1024 * 1024, 'f');
    const std::string line = R"({"message_type":"status","current_files":[")" + file + "\"]}\n";
    // Each line is a little over 3 MiB, which is under the 8 MiB limit.
    ResticJSONStream stream(8 * 1024 * 1024);
    const auto messages = decodeMessages(stream, line + line, 65536);
    ASSERT_EQ(messages.size(), 2u);
    // The second line is checked, so the buffer must be fully reused after the first line.
    EXPECT_EQ(messages[1].get_if<ResticStatus>()->currentFiles, std::vector{file});
}

// Two separate streams on two threads share no state, so each counts only its own input.
TEST(ResticJSONStreamTest, BothPipesDecodeAtOnce) {
    const auto out = test::readFile(test::fixturePath("restic-0.14/ls.stdout"));
    const auto err = test::readFile(test::fixturePath("restic-0.14/backup-incomplete.stderr"));
    std::string manyOut, manyErr;
    for (int i = 0; i < 300; ++i) {
        manyOut += out;
        manyErr += err;
    }
    std::size_t outCount = 0, errCount = 0;
    ResticJSONStream outStream(maximum), errStream(maximum);
    std::thread outReader([&] { outCount = decodeMessages(outStream, manyOut, 333).size(); });
    std::thread errReader([&] { errCount = decodeMessages(errStream, manyErr, 17).size(); });
    outReader.join();
    errReader.join();
    // The 0.14 ls fixture gives 10 messages, and 300 copies give 3000. The stderr fixture gives 4
    // messages each, so 1200.
    EXPECT_EQ(outCount, 3000u);
    EXPECT_EQ(errCount, 1200u);
    // There is one malformed warning line per stderr copy, so 300 in all.
    EXPECT_EQ(errStream.malformedLineCount(), 300);
}

TEST(ResticJSONStreamTest, BytesThatAreNotUtf8AreReadAsLatin1) {
    const auto messages = test::decodeMessages(
        "Warning: cannot read /home/ren\xe9/notes\n"
        "{\"message_type\":\"error\",\"error\":{},\"item\":\"/home/ren\xe9/notes\"}\n");
    ASSERT_EQ(messages.size(), 2u);
    // The byte \xe9 becomes U+00E9, which is written in UTF-8 as \xc3\xa9.
    EXPECT_EQ(messages[0],
              ResticMessage::unrecognized("", "Warning: cannot read /home/ren\xc3\xa9/notes"));
    ASSERT_TRUE(messages[1].is<ResticItemError>());
    // The JSON line is still parsed, and its item path is converted in the same way.
    EXPECT_EQ(messages[1].get_if<ResticItemError>()->item, "/home/ren\xc3\xa9/notes");
}

TEST(ResticJSONStreamTest, ReadsASnapshotListingElementByElement) {
    const ResticJSONStream stream(maximum);
    // Brackets, commas and escaped quotes inside strings must not split elements, and whitespace
    // around elements is allowed.
    const auto snapshots = stream.decodeArray<ResticSnapshot>(
        " [\n {\"id\":\"a]b,c\",\"time\":\"2025-03-01T10:00:00Z\",\"paths\":[\"/x,y]\"],"
        "\"tags\":[\"\\\"[\"]} "
        ",\n{\"id\":\"d\",\"time\":\"2025-03-02T10:00:00Z\",\"paths\":[]}\n]\n");
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].id, "a]b,c");
    EXPECT_EQ(snapshots[0].paths, std::vector<std::string>{"/x,y]"});
    EXPECT_EQ(snapshots[0].tags, std::vector<std::string>{"\"["});
    EXPECT_EQ(snapshots[1].id, "d");
    struct Case {
        const char* label;
        std::string document;
        std::string detailStart;
    };
    const std::string good = R"({"id":"a","time":"2025-03-01T10:00:00Z","paths":[]})";
    // Each bad listing must throw MalformedResticOutput. Elements are numbered from 1 in the
    // detail.
    for (const auto& c : std::vector<Case>{
             {"not an array", good, "the snapshot listing is not one JSON array"},
             {"no closing bracket", "[" + good, "the snapshot listing is not one JSON array"},
             {"text after the array", "[" + good + "]x",
              "the snapshot listing is not one JSON array"},
             // simdjson words these two; only where they were found is ours.
             {"missing comma", "[" + good + good + "]", "snapshot 1 of the listing: "},
             {"empty element", "[" + good + ",]", "snapshot 2 of the listing: "},
             {"bad time", "[" + good + R"(,{"id":"b","time":"yesterday","paths":[]}])",
              "snapshot 2 of the listing: \"time\": not an RFC 3339 timestamp: yesterday"},
             {"no paths", R"([{"id":"b","time":"2025-03-01T10:00:00Z"}])",
              "snapshot 1 of the listing: \"paths\": the key is missing or null"},
         }) {
        SCOPED_TRACE(c.label);
        try {
            stream.decodeArray<ResticSnapshot>(c.document);
            // Reached only when decodeArray returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const StowlarkError& error) {
            const auto* malformed = error.getIf<StowlarkError::MalformedResticOutput>();
            ASSERT_NE(malformed, nullptr);
            // Only the start of the detail is compared, so the wording that follows it may change.
            EXPECT_EQ(malformed->detail.substr(0, c.detailStart.size()), c.detailStart);
        }
    }
}

} // namespace
} // namespace stowlark
