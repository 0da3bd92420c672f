/*
 * Tests that restic's JSON output lines decode into the status, item error, snapshot and node
 * records, and that the repository config round-trips through Json. Each record test goes through
 * decoded, which adds a message_type member named by messageType for the record type and runs the
 * line through the shared test decoder. A line that yields anything but exactly one message of
 * that record counts as failing to decode. The cases cover accessors that choose between
 * alternative keys, identification by an id's beginning, optional keys, and values that must
 * reject the whole record.
 */
#include "engine/output/ResticItemError.hpp"
#include "engine/output/ResticNode.hpp"
#include "engine/output/ResticRepositoryConfig.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "engine/output/ResticStatus.hpp"

#include "tests/support/MessageTestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Gives the message_type value that each record type's line carries; only the four types
// specialized below have one.
template <typename Record> constexpr const char* messageType = nullptr;
template <> constexpr const char* messageType<ResticStatus> = "status";
template <> constexpr const char* messageType<ResticItemError> = "error";
template <> constexpr const char* messageType<ResticSnapshot> = "snapshot";
template <> constexpr const char* messageType<ResticNode> = "node";

// decoded reads an object as restic's line of the record's type.
template <typename Record> std::optional<Record> decoded(const std::string& object) {
    // Cutting at the first brace lets the object's members follow the injected member, so {"a":1}
    // becomes {"message_type":"status","a":1} ended by a newline.
    const auto messages =
        test::decodeMessages(R"({"message_type":")" + std::string(messageType<Record>) + "\"," +
                             object.substr(object.find('{') + 1) + "\n");
    // Both an empty result and a message of another type give nullopt, so a test can assert a
    // failed decoding with EXPECT_FALSE.
    if (messages.size() != 1 || !messages[0].is<Record>()) {
        return std::nullopt;
    }
    return *messages[0].get_if<Record>();
}

TEST(ResticStatusTest, CompletedCountsServeBackupAndRestore) {
    // With both bytes_done 5 and bytes_restored 9 present, completedBytes gives 5; with only
    // bytes_restored it gives 9. A null files_done stays absent rather than zero.
    const auto backup = *decoded<ResticStatus>(
        R"({"percent_done":0.1,"bytes_done":5,"bytes_restored":9,"files_done":null})");
    EXPECT_EQ(backup.completedBytes(), 5);
    EXPECT_EQ(backup.completedFiles(), std::nullopt);
    const auto restore = *decoded<ResticStatus>(R"({"files_restored":2,"bytes_restored":9})");
    EXPECT_EQ(restore.completedBytes(), 9);
    EXPECT_EQ(restore.completedFiles(), 2);
}

TEST(ResticItemErrorTest, MessagePrefersTheNestedError) {
    struct Case {
        const char* line;
        std::string message;
    };
    // Surrounding whitespace is trimmed. A nested message wins even when it is blank, so "  "
    // gives "" and not "top". An empty nested error falls back to the top-level message, and no
    // message at all gives "unknown error".
    for (const auto& c : std::vector<Case>{
             {R"({"error":{"message":"  "},"message":"top"})", ""},
             {R"({"error":{"message":" open /a: denied\n"}})", "open /a: denied"},
             {R"({"error":{},"message":" top\n"})", "top"},
             {R"({"error":{"Op":"open","Path":"/a","Err":13}})", "unknown error"},
             {R"({"item":"/a"})", "unknown error"},
         }) {
        SCOPED_TRACE(c.line);
        const auto error = decoded<ResticItemError>(c.line);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
    }
}

// A backup's snapshot as restic 0.14 reports it (short) or later versions (whole) names the
// listed snapshot; nothing else does.
TEST(ResticSnapshotTest, IsIdentifiedByItsIdOrABeginningOfIt) {
    ResticSnapshot snapshot;
    snapshot.id = "8c0322db5e2f4a0c9d1e7b3a6f5d4c2b1a0e9f8d7c6b5a4f3e2d1c0b9a8f7e6d";
    // Only a nonempty beginning of the id matches: the whole id and its first eight characters do,
    // while a changed last character, the empty string, or anything longer than the id do not.
    for (const auto& [identifier, expected] :
         std::vector<std::pair<std::string, bool>>{{snapshot.id, true},
                                                   {"8c0322db", true},
                                                   {"8c0322dc", false},
                                                   {"", false},
                                                   {snapshot.id + "0", false}}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(snapshot.isIdentifiedBy(identifier), expected);
    }
}

TEST(ResticSnapshotTest, DecodesRequiredAndOptionalKeys) {
    const auto minimal = decoded<ResticSnapshot>(
        R"({"id":"0123456789abcdef","time":"2025-03-01T10:00:00.5+01:00","paths":["/a"],"tags":null})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->displayIdentifier(), "01234567");
    EXPECT_EQ(minimal->tags, std::nullopt);
    EXPECT_EQ(minimal->time, parseInternetDateTime("2025-03-01T09:00:00.5Z", true));
    EXPECT_EQ(minimal->summary, std::nullopt);

    const auto tagged = decoded<ResticSnapshot>(
        R"({"id":"abc","short_id":"s","time":"2025-03-01T10:00:00Z","paths":[],"tags":[]})");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->displayIdentifier(), "s");
    EXPECT_EQ(tagged->tags, std::vector<std::string>{});
    auto unnamed = *tagged;
    unnamed.shortID.reset();
    EXPECT_EQ(unnamed.displayIdentifier(), "abc");

    // Each line rejects the whole snapshot: paths missing or null, an unreadable time, a
    // fractional uid, or a string count inside summary.
    for (const char* bad : {
             R"({"id":"a","time":"2025-03-01T10:00:00Z"})",
             R"({"id":"a","time":"2025-03-01T10:00:00Z","paths":null})",
             R"({"id":"a","time":"yesterday","paths":[]})",
             R"({"id":"a","time":"2025-03-01T10:00:00Z","paths":[],"uid":2.5})",
             R"({"id":"a","time":"2025-03-01T10:00:00Z","paths":[],"summary":{"files_new":"1"}})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decoded<ResticSnapshot>(bad));
    }
}

TEST(ResticNodeTest, DecodesModesKindsAndLinkTargets) {
    const std::string base = R"({"name":"a","path":"/a","message_type":"node","other":1,)";
    struct Case {
        const char* members;
        bool decodes;
        std::optional<ResticNode::Kind> kind;
        bool isDirectory;
    };
    // Type names match case-sensitively, and an unknown name still decodes, only with no kind. A
    // mode up to 4294967295 and an inode up to 18446744073709551615 are accepted, while a negative
    // mode or one past 32 bits is rejected, as are wrongly typed values and a thirteenth month.
    for (const auto& c : std::vector<Case>{
             {R"("type":"dir","mode":4294967295})", true, ResticNode::Kind::dir, true},
             {R"("type":"Dir","mode":0})", true, std::nullopt, false},
             {R"("type":"door"})", true, std::nullopt, false},
             {R"("type":"dev","inode":18446744073709551615})", true, ResticNode::Kind::dev, false},
             {R"("type":"file","mode":-1})", false, std::nullopt, false},
             {R"("type":"file","mode":4294967296})", false, std::nullopt, false},
             {R"("type":"file","inode":-5})", false, std::nullopt, false},
             {R"("type":"file","uid":2.5})", false, std::nullopt, false},
             {R"("type":"file","size":"12"})", false, std::nullopt, false},
             {R"("type":"file","mtime":"2025-13-01T00:00:00Z"})", false, std::nullopt, false},
             {R"("type":7})", false, std::nullopt, false},
         }) {
        SCOPED_TRACE(c.members);
        const auto node = decoded<ResticNode>(base + c.members);
        ASSERT_EQ(node.has_value(), c.decodes);
        if (node) {
            EXPECT_EQ(node->kind(), c.kind);
            EXPECT_EQ(node->isDirectory(), c.isDirectory);
        }
    }
    // Only the linktarget key sets the target; link_target is ignored.
    EXPECT_EQ(decoded<ResticNode>(base + R"("type":"symlink","linktarget":"b"})")->linkTarget, "b");
    EXPECT_EQ(decoded<ResticNode>(base + R"("type":"symlink","link_target":"b"})")->linkTarget,
              std::nullopt);
    // Go's zero time, which restic writes for a time it does not know, keeps the node.
    const auto zeroTime = decoded<ResticNode>(
        base + R"("type":"file","mtime":"0001-01-01T00:00:00Z","ctime":"9999-12-31T23:59:59Z"})");
    ASSERT_TRUE(zeroTime);
    EXPECT_EQ(zeroTime->mtime, Date::min());
    EXPECT_EQ(zeroTime->ctime, Date::max());
    EXPECT_EQ(Json("socket").get<ResticNode::Kind>(), ResticNode::Kind::socket);
    EXPECT_THROW(Json("Socket").get<ResticNode::Kind>(), DecodingError);
    EXPECT_EQ(rawValue(ResticNode::Kind::chardev), "chardev");
}

TEST(ResticRepositoryConfigTest, RoundTripsWithoutAnAbsentPolynomial) {
    const auto config = Json::parse(R"({"version":2,"id":"abc"})").get<ResticRepositoryConfig>();
    EXPECT_EQ(config.chunkerPolynomial, std::nullopt);
    // An absent polynomial is left out of the encoding instead of being written as null, and a
    // version given as a string throws.
    EXPECT_EQ(Json(config).dump(), R"({"id":"abc","version":2})");
    EXPECT_THROW(Json::parse(R"({"version":"2","id":"abc"})").get<ResticRepositoryConfig>(),
                 DecodingError);
    const auto full =
        Json::parse(R"({"version":2,"id":"abc","chunker_polynomial":"3c0d2f13d6176d"})")
            .get<ResticRepositoryConfig>();
    EXPECT_EQ(Json(full).get<ResticRepositoryConfig>(), full);
}

} // namespace
} // namespace stowlark
