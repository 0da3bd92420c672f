/*
 * Checks the history record types on their own, without a store. It covers each enum value's raw
 * string and display name, the redaction that constructors apply to free text, and the derived
 * duration, file count and broken-pack list. It also covers the millisecond date text and the JSON
 * keyed coding of each record, including how decoding reports a bad enum value or a missing key. A
 * shared start moment and the run helper build a failed backup RunRecord in which only the error
 * detail and the outcome vary.
 */
#include "core/history/HistoryRecords.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono;

// A whole number of seconds, so every fraction seen in the date tests comes only from what each
// test adds to it.
const Date start = dateFromUnixSeconds(1'700'000'000);

// Finishes 90 s after the start; the counts passed here are the ones that give
// DurationAndFileCount its file count of 6.
RunRecord run(std::optional<std::string> errorDetail, RunOutcome outcome = RunOutcome::failed) {
    return RunRecord("R1", "REPO", std::nullopt, RunKind::backup, outcome, start, start + 90s,
                     "abc123", 10, 5, 1, 2, 3, 0, true, "backupFailed", std::move(errorDetail), 1);
}

TEST(HistoryRecordsTest, RawValuesNamesAndSuccess) {
    // The stored spelling is "cancelled" while the enum value is canceled; fromRawValue takes only
    // the exact stored text, so the other spelling and a capitalised kind both give nullopt.
    EXPECT_EQ(rawValue(RunOutcome::canceled), "cancelled");
    EXPECT_EQ(fromRawValue<RunOutcome>("cancelled"), RunOutcome::canceled);
    EXPECT_EQ(fromRawValue<RunOutcome>("canceled"), std::nullopt);
    EXPECT_EQ(fromRawValue<RunKind>("Backup"), std::nullopt);
    EXPECT_EQ(displayName(RunKind::restoreDrill), "Restore drill");
    EXPECT_EQ(displayName(RunKind::dataCheck), "Deep verification");
    // Every outcome must survive rawValue then fromRawValue, and isSuccess must be true for
    // exactly the two succeeded outcomes.
    for (const auto outcome : allRunOutcomes) {
        SCOPED_TRACE(rawValue(outcome));
        EXPECT_EQ(fromRawValue<RunOutcome>(rawValue(outcome)), outcome);
        EXPECT_EQ(isSuccess(outcome), outcome == RunOutcome::succeeded ||
                                          outcome == RunOutcome::succeededWithOmissions);
    }
}

TEST(HistoryRecordsTest, ConstructorsRedactOnlyTheFreeTexts) {
    // Only the path is replaced by a numbered placeholder; the extension and the surrounding text
    // stay, and the spaces inside the drill's path below do not end the replaced part.
    EXPECT_EQ(run("open /Users/me/tax.pdf: denied").errorDetail, "open ‹path:3›.pdf: denied");
    EXPECT_EQ(run(std::nullopt).errorDetail, std::nullopt);

    const DrillRecord drill("D1", "REPO", std::nullopt, start, start, 3, 2, 0, 1, 100, false,
                            "mismatch in /home/ann/My Files/a b.txt");
    EXPECT_EQ(drill.failureDetail, "mismatch in ‹path:4›.txt");
    // Start and finish are the same moment, so the duration is zero.
    EXPECT_EQ(drill.duration(), 0);

    // Only the message is redacted: the category keeps its path-like text, while the token in the
    // message becomes the redacted marker.
    const LogEntry entry("L1", start, LogLevel::info, "/Users/me/category", "token=abc done",
                         "REPO");
    EXPECT_EQ(entry.category, "/Users/me/category");
    EXPECT_EQ(entry.message, "‹redacted› done");

    // Redaction happens in the constructor only; a field assigned afterwards keeps its raw text,
    // and the round trips below rely on this.
    auto changed = entry;
    changed.message = "token=abc";
    EXPECT_EQ(changed.message, "token=abc");
}

TEST(HistoryRecordsTest, DurationAndFileCount) {
    const auto record = run(std::nullopt);
    EXPECT_EQ(record.duration(), 90);
    EXPECT_EQ(record.fileCount(), 6);
    auto backwards = record;
    // A finish before the start is neither clamped nor rounded: 1500 ms back gives -1.5 seconds.
    backwards.finishedAt = start - 1500ms;
    EXPECT_EQ(backwards.duration(), -1.5);
}

TEST(HistoryRecordsTest, BrokenPacksAreJoinedAndSplitWithoutEmptyPieces) {
    // The stored text keeps the empty piece as two adjacent commas, while brokenPackList drops
    // empty pieces and does not trim spaces.
    const VerificationRecord three("V1", "REPO", RunKind::dataCheck, start, start, 0,
                                   {"aa", "", "bb"}, "10%", false);
    EXPECT_EQ(three.brokenPacks, "aa,,bb");
    EXPECT_EQ(three.brokenPackList(), (std::vector<std::string>{"aa", "bb"}));
    const VerificationRecord none("V2", "REPO", RunKind::structureCheck, start, start, 0, {},
                                  std::nullopt, true);
    EXPECT_EQ(none.brokenPacks, "");
    EXPECT_TRUE(none.brokenPackList().empty());
    auto spaced = none;
    spaced.brokenPacks = " a ,b";
    EXPECT_EQ(spaced.brokenPackList(), (std::vector<std::string>{" a ", "b"}));
}

TEST(HistoryRecordsTest, DatesAreStoredToTheMillisecond) {
    // 123456 µs is kept only to the millisecond: it prints as .123, and parsing that text gives
    // start + 123 ms.
    const auto date = start + 123456us;
    EXPECT_EQ(formatHistoryDate(date), "2023-11-14 22:13:20.123");
    EXPECT_EQ(parseHistoryDate("2023-11-14 22:13:20.123"), start + 123ms);
    // Half a millisecond before the epoch prints as the last millisecond of the previous second,
    // so formatting rounds down rather than toward zero.
    EXPECT_EQ(formatHistoryDate(dateFromUnixSeconds(-0.0005)), "1969-12-31 23:59:59.999");
    // Rejected: a T separator, missing milliseconds, a day the month lacks, hour 24, a non-digit,
    // and empty text.
    for (const char* bad :
         {"2023-11-14T22:13:20.123", "2023-11-14 22:13:20", "2023-02-30 00:00:00.000",
          "2023-11-14 24:00:00.000", "2023-11-14 22:13:2x.123", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseHistoryDate(bad), std::nullopt);
    }
}

TEST(HistoryRecordsTest, KeyedCodingRoundTripsAndAcceptsBothCancelSpellings) {
    auto record = run("failed", RunOutcome::canceled);
    record.startedAt = start + 5ms;
    // Encodes with the stored spelling and omits the key of an absent optional rather than writing
    // null.
    const Json encoded = record;
    EXPECT_EQ(encoded["outcome"], "cancelled");
    EXPECT_FALSE(encoded.contains("sourceSetID"));
    EXPECT_EQ(encoded.get<RunRecord>(), record);

    // Decoding, unlike fromRawValue, also takes the other spelling of the cancelled outcome.
    auto american = encoded;
    american["outcome"] = "canceled";
    EXPECT_EQ(american.get<RunRecord>().outcome, RunOutcome::canceled);

    // An unknown outcome is a dataCorrupted error that names the bad value.
    auto unknown = encoded;
    unknown["outcome"] = "aborted";
    try {
        unknown.get<RunRecord>();
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.description(), "unknown outcome aborted");
    }

    auto missing = encoded;
    missing.erase("attemptCount");
    try {
        missing.get<RunRecord>();
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    }

    // A null value for an optional key decodes as absent, just as an omitted key does.
    auto withNull = encoded;
    withNull["snapshotID"] = nullptr;
    EXPECT_EQ(withNull.get<RunRecord>().snapshotID, std::nullopt);
}

// The raw message set after construction survives the round trip, so decoding does not redact it
// again.
TEST(HistoryRecordsTest, OtherRecordsRoundTripWithoutRedactingAgain) {
    LogEntry entry("L1", start, LogLevel::warning, "backup", "plain", std::nullopt);
    entry.message = "token=abc";
    EXPECT_EQ(Json(entry).get<LogEntry>(), entry);

    const VerificationRecord check("V1", "REPO", RunKind::dataCheck, start, start + 1s, 2, {"p1"},
                                   "5%", false);
    EXPECT_EQ(Json(check).get<VerificationRecord>(), check);

    const DrillRecord drill("D1", "REPO", "snap", start, start + 2s, 3, 3, 0, 0, 9, true,
                            std::nullopt);
    EXPECT_EQ(Json(drill).get<DrillRecord>(), drill);
    // A drill built without the damage flag writes no such key; the one built with it set round
    // trips as well.
    EXPECT_FALSE(Json(drill).contains("repositoryDamaged"));
    const DrillRecord damaged("D2", "REPO", std::nullopt, start, start + 2s, 0, 0, 0, 0, 0, false,
                              "Some of the stored data files are damaged.", true);
    EXPECT_EQ(Json(damaged).get<DrillRecord>(), damaged);

    Json badLevel = entry;
    badLevel["level"] = "fatal";
    EXPECT_THROW(badLevel.get<LogEntry>(), DecodingError);
    Json badKind = check;
    badKind["kind"] = "check";
    EXPECT_THROW(badKind.get<VerificationRecord>(), DecodingError);
}

} // namespace
} // namespace stowlark
