/*
 * Checks how decoded restic messages become backup, restore and check results, repository stats
 * and whole-document decodes, on both hand-written lines and fixtures recorded from real restic
 * runs. Each builder takes an optional engine error, the decoded messages and a duration, and it
 * either returns a result or throws StowlarkError. The builders throw when the error is a
 * cancellation or when a required summary is missing. Negative counts are rejected as malformed
 * output. Messages from standard error are appended ahead of those from standard output, the same
 * way the engine reads them.
 */
#include "engine/output/BackupResult.hpp"
#include "engine/output/CheckResult.hpp"
#include "engine/output/ErrorMapper.hpp"
#include "engine/output/RepositoryStats.hpp"
#include "engine/output/ResticJSONStream.hpp"
#include "engine/output/ResticRepositoryConfig.hpp"
#include "engine/output/RestoreResult.hpp"

#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace stowlark {
namespace {

// Decodes newline-separated restic output, JSON or text, into messages the same way a live run's
// stream would.
std::vector<ResticMessage> messagesOf(const std::string& lines) {
    return test::decodeMessages(lines);
}

std::vector<ResticMessage> fixtureMessages(const std::string& name) {
    return messagesOf(test::readFile(test::fixturePath(name)));
}

TEST(BackupResultTest, MakesTheResultFromTheLastSummary) {
    struct Case {
        const char* label;
        std::string lines;
        std::int64_t bytesAdded;
        double duration;
    };
    // Packed size beats data_added when both are present. When total_duration is missing, the 7.5
    // passed in as elapsed time is used. When there are two summaries, only the last one counts,
    // so data_added 2 wins over 1.
    for (
        const auto& c : std::vector<Case>{
            {"packed size wins",
             R"({"message_type":"summary","data_added":9,"data_added_packed":4,"total_duration":2})",
             4, 2},
            {"restic 0.14 has no packed size", R"({"message_type":"summary","data_added":9})", 9,
             7.5},
            {"neither size", R"({"message_type":"summary"})", 0, 7.5},
            {"the second summary counts",
             "{\"message_type\":\"summary\",\"data_added\":1}\n{\"message_type\":\"summary\","
             "\"data_added\":2}",
             2, 7.5},
        }) {
        SCOPED_TRACE(c.label);
        const auto result = makeBackupResult(std::nullopt, messagesOf(c.lines), 7.5);
        EXPECT_EQ(result.bytesAdded, c.bytesAdded);
        EXPECT_EQ(result.duration, c.duration);
        EXPECT_FALSE(result.wasIncomplete());
    }
    // A recorded restic 0.14 run, checked for fields that the hand-written summaries above never
    // set.
    const auto real =
        makeBackupResult(std::nullopt, fixtureMessages("restic-0.14/backup.stdout"), 1);
    EXPECT_EQ(real.snapshotID, "fd020d6a");
    EXPECT_EQ(real.filesNew, 3);
    EXPECT_EQ(real.bytesProcessed, 19);
}

TEST(BackupResultTest, AnIncompleteBackupIsAResultWithItsUnreadableItems) {
    // The same error that exit status 3 is mapped to, here given no examples, so the items must
    // come from the messages.
    const auto incomplete = StowlarkError::incompleteBackup(3, {});
    // Standard error lines come first, then standard output, and the summary is found at the end.
    auto messages = fixtureMessages("restic-0.14/backup-incomplete.stderr");
    for (auto& message : fixtureMessages("restic-0.14/backup-incomplete.stdout")) {
        messages.push_back(std::move(message));
    }
    const auto result = makeBackupResult(incomplete, messages, 1);
    EXPECT_EQ(result.unreadableItems,
              (std::vector<std::string>{"/tmp/rfx/src/closed", "/tmp/rfx/src/unreadable"}));
    EXPECT_TRUE(result.wasIncomplete());

    // An error's message text is trimmed (" a\n" becomes "a"), an item path is kept as given (" /b
    // " keeps its spaces), and an error with neither becomes "unknown error". The trailing summary
    // is required, or the call would throw.
    const auto texts = makeBackupResult(
        incomplete,
        messagesOf("{\"message_type\":\"error\",\"error\":{\"message\":\" a\\n\"}}\n"
                   "{\"message_type\":\"error\",\"item\":\" /b \"}\n"
                   "{\"message_type\":\"error\"}\n{\"message_type\":\"summary\"}"),
        1);
    EXPECT_EQ(texts.unreadableItems, (std::vector<std::string>{"a", " /b ", "unknown error"}));

    // An item named twice counts once; errors that name no item are each told.
    const auto twice = makeBackupResult(
        incomplete,
        messagesOf("{\"message_type\":\"error\",\"error\":{\"message\":\"a\"}}\n"
                   "{\"message_type\":\"error\",\"item\":\"/b\"}\n"
                   "{\"message_type\":\"error\",\"error\":{\"message\":\"a\"}}\n"
                   "{\"message_type\":\"error\",\"item\":\"/b\"}\n{\"message_type\":\"summary\"}"),
        1);
    EXPECT_EQ(twice.unreadableItems, (std::vector<std::string>{"a", "/b", "a"}));

    // Exit status 3 without any readable item error is still incomplete.
    const auto unexplained =
        makeBackupResult(incomplete, messagesOf(R"({"message_type":"summary"})"), 1);
    EXPECT_TRUE(unexplained.wasIncomplete());

    // Even an incomplete backup needs a summary; with no messages at all it throws.
    EXPECT_THROW(makeBackupResult(incomplete, {}, 1), StowlarkError);
    try {
        // With no error and no summary, the thrown error names the missing summary, so the exact
        // text is checked.
        makeBackupResult(std::nullopt, {}, 1);
        FAIL();
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error,
                  StowlarkError::malformedResticOutput("`restic backup` produced no summary"));
    }
    // A cancellation throws even when a full set of messages, summary included, is present.
    EXPECT_THROW(makeBackupResult(StowlarkError::canceled(), messages, 1), StowlarkError);
}

// restic reports a file it cannot read while it scans and again while it archives, in either
// order: the run's error and its result count each file once, on both engines. The fixtures
// are real runs over an ext4 image whose files' extent headers were overwritten, which even
// root cannot read.
TEST(BackupResultTest, CountsEachUnreadableFileOnce) {
    const struct {
        const char* run;
        std::vector<std::string> unreadable;
    } cases[] = {
        {"restic-0.14/backup-unreadable-one", {"/tmp/stowlark-unreadable/one/src/report.pdf"}},
        {"restic-0.18/backup-unreadable-one", {"/tmp/stowlark-unreadable/one/src/report.pdf"}},
        {"restic-0.14/backup-unreadable-two",
         {"/tmp/stowlark-unreadable/two/src/photo.jpg",
          "/tmp/stowlark-unreadable/two/src/report.pdf"}},
        {"restic-0.18/backup-unreadable-two",
         {"/tmp/stowlark-unreadable/two/src/photo.jpg",
          "/tmp/stowlark-unreadable/two/src/report.pdf"}},
    };
    // Each run is read both ways: its standard error is passed as raw text for ErrorMapper and,
    // decoded, as messages ahead of standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        const auto standardError =
            test::readFile(test::fixturePath(std::string(c.run) + ".stderr"));
        auto messages = messagesOf(standardError);
        for (auto& message : fixtureMessages(std::string(c.run) + ".stdout")) {
            messages.push_back(std::move(message));
        }
        const auto error =
            ErrorMapper::map("", 3, std::nullopt, standardError, 1, false, false, messages);
        ASSERT_TRUE(error.has_value());
        const auto* incomplete = error->getIf<StowlarkError::IncompleteBackup>();
        ASSERT_NE(incomplete, nullptr) << error->plainEnglishMessage();
        EXPECT_EQ(incomplete->unreadableCount, static_cast<std::int64_t>(c.unreadable.size()));
        EXPECT_EQ(incomplete->examples, c.unreadable);

        // The result built from that mapped error must list the same paths and count as the error,
        // so the two never disagree.
        const auto result = makeBackupResult(error, messages, 1);
        EXPECT_EQ(result.unreadableItems, c.unreadable);
        EXPECT_EQ(result.unreadableCount(), static_cast<std::int64_t>(c.unreadable.size()));
    }
}

TEST(OperationResultsTest, ANegativeCountOrSizeIsMalformedOutput) {
    using Make = std::function<void(const std::vector<ResticMessage>&)>;
    // Each builder is wrapped so that one table can drive all three; any result is thrown away,
    // because only the exception matters.
    const Make backup = [](const auto& messages) { makeBackupResult(std::nullopt, messages, 1); };
    const Make restore = [](const auto& messages) { makeRestoreResult(std::nullopt, messages, 1); };
    const Make check = [](const auto& messages) {
        makeCheckResult(std::nullopt, messages, 1, false, std::nullopt);
    };
    const struct {
        const char* label;
        // A reference is safe here because backup, restore and check are named locals that outlive
        // the table.
        const Make& make;
        const char* summary;
        const char* detail;
    } cases[] = {
        {"files new", backup, R"({"message_type":"summary","files_new":-3})",
         "`restic backup` reported files_new of -3"},
        {"bytes added", backup, R"({"message_type":"summary","files_new":1,"data_added":-1})",
         "`restic backup` reported data_added of -1"},
        {"packed bytes added", backup, R"({"message_type":"summary","data_added_packed":-9})",
         "`restic backup` reported data_added_packed of -9"},
        {"bytes processed", backup, R"({"message_type":"summary","total_bytes_processed":-5})",
         "`restic backup` reported total_bytes_processed of -5"},
        {"duration", backup, R"({"message_type":"summary","total_duration":-2})",
         "`restic backup` reported a total_duration of -2"},
        {"files restored", restore, R"({"message_type":"summary","files_restored":-1})",
         "`restic restore` reported files_restored of -1"},
        {"bytes restored", restore, R"({"message_type":"summary","bytes_restored":-7})",
         "`restic restore` reported bytes_restored of -7"},
        {"check errors", check, R"({"message_type":"summary","num_errors":-1})",
         "`restic check` reported num_errors of -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.make(messagesOf(c.summary));
            ADD_FAILURE() << "a negative count was taken";
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error, StowlarkError::malformedResticOutput(c.detail));
        }
    }
    // Zero is a count like any other.
    EXPECT_NO_THROW(
        backup(messagesOf(R"({"message_type":"summary","files_new":0,"data_added":0})")));
}

TEST(RestoreResultTest, ZerosWithoutASummary) {
    // Without a summary the counts are zero, and the passed duration 4 still shows up as the last
    // field.
    EXPECT_EQ(makeRestoreResult(std::nullopt, {}, 4), (RestoreResult{0, 0, 0, 4}));
    EXPECT_EQ(makeRestoreResult(std::nullopt, fixtureMessages("restic-0.19/restore.stdout"), 4),
              (RestoreResult{7, 3996, 8, 4}));
    // Cancellation throws here too, even with no messages.
    EXPECT_THROW(makeRestoreResult(StowlarkError::canceled(), {}, 4), StowlarkError);
}

// restic names each file it could not restore whole, 0.14 in text and 0.17 on in JSON; a
// path may hold ": ", which 0.14's text also puts after the path. Each engine spells a name's
// bytes that are not UTF-8 its own way: 0.18 with U+FFFD for each, 0.14 as the bytes, which a
// line that is not UTF-8 reads as Latin-1; "café.jpg" in UTF-8 then reads as "caf\xE9.jpg" does.
TEST(RestoreResultTest, ReadsTheItemsResticCouldNotRestore) {
    // Collects only the messages that unrestoredItem recognises as a file restic could not
    // restore, and skips every other line.
    const auto itemsOf = [](const std::vector<ResticMessage>& messages) {
        std::vector<UnrestoredItem> items;
        for (const auto& message : messages) {
            if (auto item = unrestoredItem(message)) {
                items.push_back(std::move(*item));
            }
        }
        return items;
    };
    using Items = std::vector<UnrestoredItem>;
    // A JSON report has one reading, with bytes that are not UTF-8 spelled as U+FFFD.
    const auto json = [](std::string path) {
        return UnrestoredItem{{std::move(path)}, UnrestoredItem::Spelling::replacementCharacter};
    };
    // A text report can have several readings, because a ": " may belong to the path or follow it.
    const auto text = [](std::vector<std::string> readings) {
        return UnrestoredItem{std::move(readings), UnrestoredItem::Spelling::latin1};
    };
    struct Case {
        const char* label;
        std::vector<ResticMessage> messages;
        Items items;
    };
    // The colon case yields each prefix that ends before a ": ", longest first. "/src/Notes:
    // draft.txt: decrypting blob … failed: ciphertext…" gives the text up to "failed", then
    // "/src/Notes: draft.txt", then "/src/Notes".
    const Case cases[] = {
        {"0.14 as measured", fixtureMessages("restic-0.14/restore-damaged-pack.stderr"),
         Items{text({"/src/photos/IMG_7614.jpg"})}},
        {"0.18 as measured", fixtureMessages("restic-0.18/restore-damaged-pack.stderr"),
         Items{json("/src/photos/IMG_7614.jpg")}},
        {"0.14 with accented names, one of them not UTF-8",
         fixtureMessages("restic-0.14/restore-accented-names.stderr"),
         Items{text({"/src/caf\u00E9.jpg"}), text({"/src/caf\u00E9.jpg"}),
               text({"/src/\u00DCbersicht.pdf"}),
               text({"/src/caf\u00E9.jpg: UtimesNano", "/src/caf\u00E9.jpg"}),
               text({"/src/caf\u00E9.jpg: UtimesNano", "/src/caf\u00E9.jpg"}),
               text({"/src/\u00DCbersicht.pdf: UtimesNano", "/src/\u00DCbersicht.pdf"})}},
        {"0.18 with accented names, one of them not UTF-8",
         fixtureMessages("restic-0.18/restore-accented-names.stderr"),
         Items{json("/src/\u00DCbersicht.pdf"), json("/src/caf\uFFFD.jpg"),
               json("/src/caf\u00E9.jpg"), json("/src/caf\u00E9.jpg"), json("/src/caf\uFFFD.jpg"),
               json("/src/\u00DCbersicht.pdf")}},
        {"0.14 with a file it never wrote",
         fixtureMessages("restic-0.14/restore-unwritten-files.stderr"),
         Items{text({"/tmp/stowlark-unwritten/src/two.jpg"}),
               text({"/tmp/stowlark-unwritten/src/photo.jpg"}),
               text({"/tmp/stowlark-unwritten/src/two.jpg: UtimesNano",
                     "/tmp/stowlark-unwritten/src/two.jpg"})}},
        {"0.18 with a file it never wrote",
         fixtureMessages("restic-0.18/restore-unwritten-files.stderr"),
         Items{json("/tmp/stowlark-unwritten/src/photo.jpg"),
               json("/tmp/stowlark-unwritten/src/two.jpg"),
               json("/tmp/stowlark-unwritten/src/two.jpg")}},
        {"0.14 with a colon in the path",
         messagesOf("ignoring error for /src/Notes: draft.txt: decrypting blob <data/6cb2156d> "
                    "from 172b568b failed: ciphertext verification failed\n"),
         Items{text({"/src/Notes: draft.txt: decrypting blob <data/6cb2156d> from 172b568b failed",
                     "/src/Notes: draft.txt", "/src/Notes"})}},
        {"an error of another phase, and other lines",
         messagesOf(R"({"message_type":"error","error":{"message":"x"},"during":"scan",)"
                    R"("item":"/src/a"})"
                    "\n"
                    R"({"message_type":"error","error":{"message":"x"},"during":"restore"})"
                    "\nFatal: There were 1 errors\nignoring error for nothing\n"),
         Items{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(itemsOf(c.messages), c.items);
    }
}

TEST(CheckResultTest, ADamagedPackIsAResult) {
    // A damaged-pack error that names packs "aa" and "bb", used as the engine error in most cases
    // below.
    const auto damaged = StowlarkError::corruptedPack("/r", {"aa", "bb"}, "");
    struct Case {
        const char* label;
        std::optional<StowlarkError> error;
        std::string summary;
        std::int64_t errorCount;
        std::vector<std::string> packs;
    };
    // A damaged-pack error makes the count at least 1 even when the summary says 0. The summary's
    // broken_packs list, even an empty one, replaces the packs named by the error. Without a
    // summary, the error's packs are used.
    for (const auto& c : std::vector<Case>{
             {"no error", std::nullopt, R"({"message_type":"summary","num_errors":2})", 2, {}},
             {"damaged, summary says no errors",
              damaged,
              R"({"message_type":"summary","num_errors":0})",
              1,
              {"aa", "bb"}},
             {"summary packs win, even empty",
              damaged,
              R"({"message_type":"summary","num_errors":0,"broken_packs":[]})",
              1,
              {}},
             {"damaged without summary", damaged, "", 1, {"aa", "bb"}},
         }) {
        SCOPED_TRACE(c.label);
        const auto result = makeCheckResult(c.error, messagesOf(c.summary), 3, false, std::nullopt);
        EXPECT_EQ(result.errorCount, c.errorCount);
        EXPECT_EQ(result.brokenPacks, c.packs);
        // A result is clean only when both the count is zero and no pack is broken.
        EXPECT_EQ(result.isClean(), c.errorCount == 0 && c.packs.empty());
        EXPECT_EQ(result.duration, 3);
    }
    EXPECT_THROW(makeCheckResult(StowlarkError::canceled(), {}, 1, false, std::nullopt),
                 StowlarkError);
    // The read-all-data flag takes precedence over a subset string. Without the flag, the same
    // "1/5" gives a subset depth.
    EXPECT_EQ(makeCheckResult(std::nullopt, {}, 1, true, "1/5").depth,
              CheckResult::Depth::readAllData());
    EXPECT_EQ(makeCheckResult(std::nullopt, {}, 1, false, "1/5").depth,
              CheckResult::Depth::readDataSubset("1/5"));
    CheckResult unclean;
    unclean.brokenPacks = {"aa"};
    EXPECT_FALSE(unclean.isClean());
}

TEST(OperationResultsTest, JsonForms) {
    // A depth is encoded as an object with one key, named after its case, and any payload is
    // stored under "_0".
    EXPECT_EQ(Json(CheckResult::Depth::readDataSubset("5%")).dump(),
              R"({"readDataSubset":{"_0":"5%"}})");
    CheckResult::Depth depth = CheckResult::Depth::structureOnly();
    try {
        // An object that names two cases at once is rejected with a DecodingError, because exactly
        // one key is expected.
        from_json(Json::parse(R"({"structureOnly":{},"readAllData":{}})"), depth);
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
    }
    CheckResult check;
    check.depth = CheckResult::Depth::readAllData();
    check.brokenPacks = {"aa"};
    EXPECT_EQ(Json(check).get<CheckResult>(), check);
    // With no snapshot ID the key is left out of the JSON entirely, and the value still
    // round-trips equal.
    BackupResult backup{std::nullopt, 1, 2, 3, 4, 5, 6.5, {"/x"}};
    EXPECT_FALSE(Json(backup).contains("snapshotID"));
    EXPECT_EQ(Json(backup).get<BackupResult>(), backup);
    // A NaN duration makes a result unequal to itself, which shows that the duration is compared
    // with plain floating-point equality.
    backup.duration = std::nan("");
    EXPECT_FALSE(backup == backup);
    EXPECT_EQ(Json(RestoreResult{1, 2, 3, 4}).get<RestoreResult>(), (RestoreResult{1, 2, 3, 4}));
}

TEST(RepositoryStatsTest, DecodesTheOutputOfEveryEngine) {
    const struct {
        const char* fixture;
        RepositoryStats expected;
    } cases[] = {
        {"restic-0.14/stats.stdout", {19, 9, 1, std::nullopt}},
        {"restic-0.18/stats-restore-size.stdout", {16, 8, 1, std::nullopt}},
        // The raw-data mode of restic 0.17 and later counts no files and says nothing of them.
        {"restic-0.18/stats-raw-data.stdout", {1427, 0, 1, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(makeRepositoryStats(std::nullopt, test::readFile(test::fixturePath(c.fixture))),
                  c.expected);
    }
    // When snapshots_count is absent it stays unset rather than defaulting to zero.
    EXPECT_EQ(makeRepositoryStats(std::nullopt, R"({"total_size":1,"total_file_count":2})")
                  .snapshotsCount,
              std::nullopt);
    // Missing output, empty output, output without total_size and non-JSON text each fail as
    // malformed output, not as some other error kind.
    for (const std::optional<std::string>& output :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{R"({"total_file_count":2})"},
          std::optional<std::string>{"Fatal: nope"}}) {
        try {
            makeRepositoryStats(std::nullopt, output);
            FAIL();
        } catch (const StowlarkError& error) {
            EXPECT_TRUE(error.is<StowlarkError::MalformedResticOutput>());
        }
    }
    // An unset snapshot count is left out of the encoded JSON.
    EXPECT_FALSE(Json(RepositoryStats{1, 2, std::nullopt, 3}).contains("snapshots_count"));
}

TEST(ResticJSONStreamTest, DecodesWholeDocuments) {
    const ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    const auto snapshots = stream.decodeArray<ResticSnapshot>(
        test::readFile(test::fixturePath("restic-0.14/snapshots.stdout")));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].hostname, "vm");
    // An empty array decodes to no snapshots. Non-JSON text, an element missing required fields,
    // and an object instead of an array each throw.
    EXPECT_TRUE(stream.decodeArray<ResticSnapshot>("[]").empty());
    EXPECT_THROW(stream.decodeArray<ResticSnapshot>("not json"), StowlarkError);
    EXPECT_THROW(stream.decodeArray<ResticSnapshot>(R"([{"id":"a"}])"), StowlarkError);
    EXPECT_THROW(stream.decodeArray<ResticSnapshot>("{}"), StowlarkError);
    const auto config = stream.decodeObject<ResticRepositoryConfig>(
        test::readFile(test::fixturePath("restic-0.14/cat-config.stdout")));
    EXPECT_EQ(config.chunkerPolynomial, "3c0d2f13d6176d");
}

} // namespace
} // namespace stowlark
