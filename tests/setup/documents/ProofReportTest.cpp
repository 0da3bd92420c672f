/*
 * Checks ProofReport, which turns backup runs, verification checks and restore drills into dated
 * English sentences. It merges them into newest-first entries, each with a kind and a verdict,
 * builds the report's blocks around a health assessment, and renders those blocks to a PDF through
 * PDFComposer. Every test runs under a pinned locale and time zone, so dates and byte sizes format
 * predictably. The first tests call the sentence functions directly on hand-built records. The
 * later ones fill an in-memory history store, build a context from it with the health monitor and
 * a fixed test clock, and read the rendered PDF's text back.
 */
#include "setup/documents/ProofReport.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <tuple>

namespace stowlark {
namespace {

using Block = PDFComposer::Block;
using ProofReport::EntryKind;
using test::HistoryBuilder;

// June 10, 2026, 14:00 UTC.
const Date finished = dateFromUnixSeconds(1781100000);
// This destination path has an apostrophe and a non-ASCII letter. It serves as the repository
// location and is expected verbatim in the report text and in its monospaced block.
const std::string location = "/media/me/Tom's Bücher/Stowlark";

/// Pins ICU's locale and time zone so that dates and byte counts are known.
class ProofReportTest : public ::testing::Test {
protected:
    // Held for the fixture's lifetime, so every test here and in the derived fixture runs under
    // the same pinned settings.
    test::PinnedLocale pinned;
};

// Builds a run record with id "run" that is three minutes long and finishes at the shared moment.
// Cases overwrite fields as needed, and the entries test relies on the id.
RunRecord run(RunKind kind, RunOutcome outcome) {
    RunRecord made;
    made.id = "run";
    made.kind = kind;
    made.outcome = outcome;
    made.startedAt = finished - std::chrono::minutes(3);
    made.finishedAt = finished;
    return made;
}

// Builds a check record with id "check" that finishes at the shared moment. Its kind and pass flag
// decide the wording unless a case also sets a subset, broken packs or an error count.
VerificationRecord check(RunKind kind, bool passed) {
    VerificationRecord made;
    made.id = "check";
    made.kind = kind;
    made.finishedAt = finished;
    made.passed = passed;
    return made;
}

// Builds a drill record with the counts of files tested and matched; its other counters keep their
// defaults unless a case sets them.
DrillRecord drill(bool passed, std::int64_t tested, std::int64_t matched) {
    DrillRecord made;
    made.id = "drill";
    made.finishedAt = finished;
    made.passed = passed;
    made.filesTested = tested;
    made.filesMatched = matched;
    return made;
}

TEST_F(ProofReportTest, DrillSentencesTellPassedFailedAndInconclusive) {
    // Passed with all 10 matched, 4096 bytes shown as 4 KB, and one original gone while none
    // changed, so only the gone clause follows.
    auto everything = drill(true, 10, 10);
    everything.bytesVerified = 4096;
    everything.filesNoLongerOnDisk = 1;
    everything.filesChangedSinceBackup = 0;
    // Both counters are 3 here, and the sentence names the changed case rather than the gone one.
    auto changed = drill(true, 10, 7);
    changed.filesNoLongerOnDisk = 3;
    changed.filesChangedSinceBackup = 3;
    // A drill recorded before changed originals were told apart from gone ones.
    auto older = drill(true, 10, 7);
    older.filesNoLongerOnDisk = 3;
    // In a failure, the sentence counts the mismatched files, 2 of 10, not the matched ones.
    auto mismatched = drill(false, 10, 8);
    mismatched.filesMismatched = 2;
    // When one file is tested, the count gives way to the singular wording "The test file".
    auto oneMismatched = drill(false, 1, 0);
    oneMismatched.filesMismatched = 1;
    // A failed drill with nothing matched and no mismatches reads as inconclusive; a failure
    // detail, when present, replaces "Nothing could be compared."
    auto explained = drill(false, 0, 0);
    explained.failureDetail = "The snapshot could not be read.";
    // Repository damage turns an otherwise inconclusive drill into FAILED, followed by its detail.
    auto damaged = drill(false, 0, 0);
    damaged.repositoryDamaged = true;
    damaged.failureDetail = "Some of the stored data files are damaged.";
    const struct {
        const char* label;
        DrillRecord record;
        const char* sentence;
    } cases[] = {
        {"passed, with both clauses", everything,
         "Restore test Jun 10, 2026. 10 of 10 test files were restored and matched the originals "
         "exactly (4 KB verified). 1 more could not be compared because the original no longer "
         "exists on this computer."},
        {"passed, its other files changed since the backup", changed,
         "Restore test Jun 10, 2026. 7 of 10 test files were restored and matched the originals "
         "exactly. 3 more could not be compared because their originals have changed on this "
         "computer since the backup."},
        {"passed, recorded before changed and gone were told apart", older,
         "Restore test Jun 10, 2026. 7 of 10 test files were restored and matched the originals "
         "exactly. 3 more could not be compared because their originals have changed since the "
         "backup or no longer exist on this computer."},
        {"passed, with neither clause", drill(true, 3, 3),
         "Restore test Jun 10, 2026. 3 of 3 test files were restored and matched the originals "
         "exactly."},
        {"passed with one file", drill(true, 6, 1),
         "Restore test Jun 10, 2026. 1 of 6 test files was restored and matched the original "
         "exactly."},
        {"passed with the one file tested", drill(true, 1, 1),
         "Restore test Jun 10, 2026. The test file was restored and matched the original "
         "exactly."},
        {"failed with the one file tested", oneMismatched,
         "Restore test Jun 10, 2026 FAILED. The test file did not come back correctly."},
        {"failed", mismatched,
         "Restore test Jun 10, 2026 FAILED. 2 of 10 test files did not come back correctly."},
        {"inconclusive without a detail", drill(false, 10, 0),
         "Restore test Jun 10, 2026 was inconclusive. Nothing could be compared."},
        {"inconclusive with a detail", explained,
         "Restore test Jun 10, 2026 was inconclusive. The snapshot could not be read."},
        {"stopped by damage before comparing", damaged,
         "Restore test Jun 10, 2026 FAILED. Some of the stored data files are damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ProofReport::sentence(c.record), c.sentence);
    }
}

TEST_F(ProofReportTest, CheckSentencesOpenByKindAndCountWhatFailed) {
    // Deep verification names the share of data read back in parentheses; without a subset the
    // word "sampled" takes its place, as the second case expects.
    auto subset = check(RunKind::dataCheck, true);
    subset.dataSubset = "5%";
    auto onePack = check(RunKind::structureCheck, false);
    // Broken packs are a comma-separated list: "a1" counts as one damaged file and "a1,b2" as two.
    onePack.brokenPacks = "a1";
    auto twoPacks = check(RunKind::dataCheck, false);
    twoPacks.dataSubset = "10%";
    twoPacks.brokenPacks = "a1,b2";
    auto oneError = check(RunKind::structureCheck, false);
    // Without broken packs, a failure is told by its error count, singular for 1 and plural for 3.
    oneError.errorCount = 1;
    auto threeErrors = check(RunKind::structureCheck, false);
    threeErrors.errorCount = 3;
    // A check record given the restore drill kind falls back to the integrity check wording.
    const struct {
        const char* label;
        VerificationRecord record;
        const char* sentence;
    } cases[] = {
        {"deep, passed", subset,
         "Deep verification Jun 10, 2026 (5% of stored data read back). No errors found."},
        {"deep without a subset", check(RunKind::dataCheck, true),
         "Deep verification Jun 10, 2026 (sampled of stored data read back). No errors found."},
        {"integrity, passed", check(RunKind::structureCheck, true),
         "Integrity check Jun 10, 2026. No errors found."},
        {"any other kind", check(RunKind::restoreDrill, true),
         "Integrity check Jun 10, 2026. No errors found."},
        {"one broken pack", onePack,
         "Integrity check Jun 10, 2026 FAILED. 1 stored data file is damaged."},
        {"two broken packs", twoPacks,
         "Deep verification Jun 10, 2026 (10% of stored data read back) FAILED. 2 stored data "
         "files are damaged."},
        {"one error", oneError, "Integrity check Jun 10, 2026 FAILED with 1 error."},
        {"three errors", threeErrors, "Integrity check Jun 10, 2026 FAILED with 3 errors."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ProofReport::sentence(c.record), c.sentence);
    }
}

TEST_F(ProofReportTest, RunSentencesWithAndWithoutTheirDate) {
    // For every check kind, a run that failed with an error code reads as "could not run" followed
    // by its detail, never as a failed check.
    const auto notRun = [](RunKind kind) {
        auto record = run(kind, RunOutcome::failed);
        record.errorCode = "wrong_password";
        record.errorDetail = "The saved password does not open this backup destination.";
        return record;
    };
    auto backedUp = run(RunKind::backup, RunOutcome::succeeded);
    backedUp.filesNew = 12;
    backedUp.filesChanged = 3;
    // 1,500,000 bytes prints as 1.5 MB and 2,000,000 as 2 MB, so sizes use decimal units and drop
    // a zero fraction.
    backedUp.bytesAdded = 1'500'000;
    // Omissions keep the backup a success and add a clause that counts the unreadable files, with
    // the verb agreeing for 1 and for 2.
    auto oneOmitted = run(RunKind::backup, RunOutcome::succeededWithOmissions);
    oneOmitted.omittedItemCount = 1;
    auto twoOmitted = run(RunKind::backup, RunOutcome::succeededWithOmissions);
    twoOmitted.omittedItemCount = 2;
    auto explained = run(RunKind::backup, RunOutcome::failed);
    explained.errorDetail = "The destination is full.";
    // An empty detail falls back to pointing at the log, the same as no detail.
    auto blankDetail = run(RunKind::backup, RunOutcome::failed);
    blankDetail.errorDetail = "";
    auto restoredOne = run(RunKind::restore, RunOutcome::succeeded);
    restoredOne.filesNew = 1;
    restoredOne.bytesProcessed = 2'000'000;
    // A restore with no bytes processed leaves the size in parentheses out.
    auto restoredNothingRead = run(RunKind::restore, RunOutcome::succeededWithOmissions);
    restoredNothingRead.filesNew = 5;
    const struct {
        const char* label;
        RunRecord record;
        const char* dated;
        const char* undated;
    } cases[] = {
        {"backup", backedUp, "Backup Jun 10, 2026. 12 new and 3 changed files, 1.5 MB added.",
         "12 new and 3 changed files, 1.5 MB added."},
        {"one file omitted", oneOmitted,
         "Backup Jun 10, 2026, but 1 file could not be read and is not in it.",
         "Backed up, but 1 file could not be read and is not in it."},
        {"two files omitted", twoOmitted,
         "Backup Jun 10, 2026, but 2 files could not be read and are not in it.",
         "Backed up, but 2 files could not be read and are not in it."},
        {"failed without a detail", run(RunKind::backup, RunOutcome::failed),
         "Backup Jun 10, 2026 FAILED. See the log for details.",
         "FAILED. See the log for details."},
        {"failed with an empty detail", blankDetail,
         "Backup Jun 10, 2026 FAILED. See the log for details.",
         "FAILED. See the log for details."},
        {"failed with a detail", explained, "Backup Jun 10, 2026 FAILED. The destination is full.",
         "FAILED. The destination is full."},
        {"backup stopped", run(RunKind::backup, RunOutcome::canceled),
         "Backup Jun 10, 2026 was stopped.", "Stopped."},
        {"backup interrupted", run(RunKind::backup, RunOutcome::interrupted),
         "Backup Jun 10, 2026 was interrupted: Stowlark ended before it finished.",
         "Interrupted: Stowlark ended before it finished."},
        {"one item restored", restoredOne, "Restored 1 item (2 MB) Jun 10, 2026.",
         "Restored 1 item (2 MB)."},
        {"restore with nothing processed", restoredNothingRead, "Restored 5 items Jun 10, 2026.",
         "Restored 5 items."},
        {"restore failed", run(RunKind::restore, RunOutcome::failed),
         "Restore FAILED. See the log for details. Jun 10, 2026.",
         "Restore FAILED. See the log for details."},
        {"restore stopped", run(RunKind::restore, RunOutcome::canceled),
         "Restore was stopped Jun 10, 2026.", "Restore was stopped."},
        // A check that could not open the repository is on record as a run of its kind.
        {"integrity check that could not run", notRun(RunKind::structureCheck),
         "Integrity check Jun 10, 2026 could not run. The saved password does not open this "
         "backup destination.",
         "Integrity check could not run. The saved password does not open this backup "
         "destination."},
        {"deep verification that could not run", notRun(RunKind::dataCheck),
         "Deep verification Jun 10, 2026 could not run. The saved password does not open this "
         "backup destination.",
         "Deep verification could not run. The saved password does not open this backup "
         "destination."},
        {"restore test that could not run", notRun(RunKind::restoreDrill),
         "Restore test Jun 10, 2026 could not run. The saved password does not open this backup "
         "destination.",
         "Restore test could not run. The saved password does not open this backup "
         "destination."},
        {"deep verification stopped", run(RunKind::dataCheck, RunOutcome::canceled),
         "Deep verification Jun 10, 2026 was stopped.", "Deep verification was stopped."},
        {"restore test interrupted", run(RunKind::restoreDrill, RunOutcome::interrupted),
         "Restore test Jun 10, 2026 was interrupted: Stowlark ended before it finished.",
         "Restore test was interrupted: Stowlark ended before it finished."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Dated backups put the date right after "Backup", while restores put it at the end. The
        // undated form drops the word "Backup" but keeps "Restore" and each check or test name.
        EXPECT_EQ(ProofReport::sentence(c.record), c.dated);
        EXPECT_EQ(ProofReport::undatedSentence(c.record), c.undated);
    }
}

TEST_F(ProofReportTest, AFailedBackupEndsWithOneFullStopAndAFailedRestoreWithItsDetail) {
    const struct {
        const char* label;
        RunKind kind;
        const char* detail;
        const char* dated;
        const char* undated;
    } cases[] = {
        {"restore, detail with a full stop", RunKind::restore, "The disk is full.",
         "Restore FAILED. The disk is full. Jun 10, 2026.", "Restore FAILED. The disk is full."},
        {"restore, detail without one", RunKind::restore, "disk full",
         "Restore FAILED. disk full Jun 10, 2026.", "Restore FAILED. disk full"},
        {"restore, detail with a stop and a line break", RunKind::restore, "The disk is full.\n",
         "Restore FAILED. The disk is full. Jun 10, 2026.", "Restore FAILED. The disk is full."},
        {"restore, detail ending in a question", RunKind::restore, "Is the disk attached?",
         "Restore FAILED. Is the disk attached? Jun 10, 2026.",
         "Restore FAILED. Is the disk attached?"},
        {"backup, detail without a full stop", RunKind::backup, "disk full",
         "Backup Jun 10, 2026 FAILED. disk full.", "FAILED. disk full."},
        {"restore, detail of white space", RunKind::restore, " \n",
         "Restore FAILED. See the log for details. Jun 10, 2026.",
         "Restore FAILED. See the log for details."},
        {"backup, detail of white space", RunKind::backup, "  ",
         "Backup Jun 10, 2026 FAILED. See the log for details.",
         "FAILED. See the log for details."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Restore details are kept as given apart from trailing white space, so a question mark
        // stays and no stop is added. Backup details get one full stop appended only when they
        // lack one. White space alone counts as no detail.
        auto failed = run(c.kind, RunOutcome::failed);
        failed.errorDetail = c.detail;
        EXPECT_EQ(ProofReport::sentence(failed), c.dated);
        EXPECT_EQ(ProofReport::undatedSentence(failed), c.undated);
    }
}

TEST_F(ProofReportTest, EntriesAreNewestFirstAndTheSameMomentListsDrillCheckRun) {
    auto sameBackup = run(RunKind::backup, RunOutcome::succeeded);
    auto olderFailure = run(RunKind::backup, RunOutcome::failed);
    olderFailure.id = "older failure";
    olderFailure.finishedAt = finished - std::chrono::hours(24);
    auto omissions = run(RunKind::backup, RunOutcome::succeededWithOmissions);
    omissions.id = "omissions";
    omissions.finishedAt = finished - std::chrono::hours(48);
    auto newerRestore = run(RunKind::restore, RunOutcome::canceled);
    newerRestore.id = "newer restore";
    newerRestore.finishedAt = finished + std::chrono::hours(1);
    auto deep = check(RunKind::dataCheck, false);
    deep.id = "deep";
    deep.finishedAt = finished - std::chrono::hours(30);

    // Finish times: newer restore one hour after the shared moment; the drill, the
    // restoreDrill-kind check and sameBackup exactly at it; then older failure at -24 h, deep at
    // -30 h and omissions at -48 h.
    const auto made =
        ProofReport::entries({sameBackup, olderFailure, omissions, newerRestore},
                             {check(RunKind::restoreDrill, true), deep}, {drill(true, 1, 1)});
    // At the shared moment the tie breaks drill, then check, then run. Every run maps to the
    // backup entry kind, even a restore, and a check of the restoreDrill kind maps to
    // structureCheck. Omissions count as passed and cancellation as stopped.
    const struct {
        const char* id;
        EntryKind kind;
        RunVerdict verdict;
    } expected[] = {
        {"newer restore", EntryKind::backup, RunVerdict::stopped},
        {"drill", EntryKind::drill, RunVerdict::passed},
        {"check", EntryKind::structureCheck, RunVerdict::passed},
        {"run", EntryKind::backup, RunVerdict::passed},
        {"older failure", EntryKind::backup, RunVerdict::failed},
        {"deep", EntryKind::dataCheck, RunVerdict::failed},
        {"omissions", EntryKind::backup, RunVerdict::passed},
    };
    ASSERT_EQ(made.size(), std::size(expected));
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(made[i].id, expected[i].id);
        EXPECT_EQ(made[i].kind, expected[i].kind);
        EXPECT_EQ(made[i].verdict, expected[i].verdict);
    }
    // An entry carries the dated sentence and its record's finish time.
    EXPECT_EQ(made[0].sentence, "Restore was stopped Jun 10, 2026.");
    EXPECT_EQ(made[0].date, newerRestore.finishedAt);

    for (const auto kind :
         {EntryKind::backup, EntryKind::structureCheck, EntryKind::dataCheck, EntryKind::drill}) {
        // Each entry kind survives a round trip through its raw string, which is the case name; a
        // run kind's name such as "restore" is not an entry kind.
        EXPECT_EQ(fromRawValue<EntryKind>(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(EntryKind::structureCheck), "structureCheck");
    EXPECT_EQ(fromRawValue<EntryKind>("restore"), std::nullopt);
}

TEST_F(ProofReportTest, CountsStayPlainDigitsAndDatesFollowTheUsersLocaleAndZoneOnly) {
    auto backedUp = run(RunKind::backup, RunOutcome::succeeded);
    backedUp.filesNew = 1234;
    backedUp.filesChanged = 56789;
    backedUp.bytesAdded = 1'500'000;
    // The C and C++ locales of the process group digits with "."; counts never do.
    if (const test::GermanLocale processLocale; processLocale.active()) {
        // These expectations run only when a German process locale can be installed; the sentence
        // must not pick up that locale's digit grouping.
        EXPECT_EQ(ProofReport::sentence(backedUp),
                  "Backup Jun 10, 2026. 1234 new and 56789 changed files, 1.5 MB added.");
        // Pinning the report's own locale to German changes the date form and gives a decimal
        // comma in 1,5 MB, while the counts stay ungrouped.
        const test::PinnedLocale german("de_DE", "Europe/Berlin");
        EXPECT_EQ(ProofReport::sentence(backedUp),
                  "Backup 10.06.2026. 1234 new and 56789 changed files, 1,5 MB added.");
    }
    // 03:00 UTC is still the evening before in the user's zone; the process's TZ plays no part.
    const test::ScopedTimeZone processZone("Asia/Tokyo");
    const test::PinnedLocale western("en_US", "America/Los_Angeles");
    // In the pinned Los Angeles zone, UTC−7 in summer, 03:00 UTC is 20:00 on the previous day. The
    // sentence and the generated line both show that day and time.
    backedUp.finishedAt = dateFromUnixSeconds(1781060400);
    EXPECT_EQ(ProofReport::sentence(backedUp),
              "Backup Jun 9, 2026. 1234 new and 56789 changed files, 1.5 MB added.");
    ProofReport::Context context;
    context.generatedAt = backedUp.finishedAt;
    // Block 3 is the generated line, after the title, destination and computer lines; the
    // separator before PM is a narrow no-break space.
    EXPECT_EQ(ProofReport::blocks(context)[3],
              Block::body("Generated June 9, 2026 at 8:00\u202FPM by Stowlark 1.0.0."));
}

ProofReport::Context photosContext() {
    // Context with the identity fields set and the shared moment as its generation time;
    // assessment and entries stay default for each test to fill.
    ProofReport::Context context;
    context.repositoryName = "Tom's Bücher";
    context.backendKind = "Folder";
    context.resticLocation = location;
    context.hostname = "studio";
    context.generatedAt = finished;
    return context;
}

TEST_F(ProofReportTest, TheReportHoldsExactlyItsBlocks) {
    auto context = photosContext();
    context.assessment.state = HealthState::atRisk;
    context.assessment.headline = "Needs attention soon.";
    // Two findings of different severity; the status line uses the assessment's overall state and
    // headline, not the findings' own states.
    context.assessment.findings = {
        {HealthFinding::Kind::drillFailed, HealthState::atRisk, "A restore test failed.",
         "Run another restore test."},
        {HealthFinding::Kind::verificationOverdue, HealthState::attention, "No recent check.", ""},
    };
    // The verdict picks the mark before each sentence: failed gives FAIL and passed gives PASS,
    // each followed by two spaces.
    context.entries = {
        {"b", finished, EntryKind::drill, RunVerdict::failed, "Restore test Jun 10, 2026 FAILED."},
        {"a", finished, EntryKind::backup, RunVerdict::passed, "Backup Jun 9, 2026."},
    };
    // Opening blocks: the title, the name and backend kind joined by a dash, the computer, the
    // generated line, a rule, then the status heading.
    const std::vector<Block> head = {
        Block::title("Backup verification report"),
        Block::body("Tom's Bücher — Folder"),
        Block::body("Computer: studio"),
        Block::body("Generated June 10, 2026 at 2:00\u202FPM by Stowlark 1.0.0."),
        Block::rule(),
        Block::heading("Current status"),
    };
    const std::vector<Block> checkedHeading = {
        Block::heading("What was checked, and when"),
        Block::body("Each line below is a test Stowlark ran on its own schedule. A restore test "
                    "takes real files out of the backup, puts them back on this computer, and "
                    "compares them byte for byte with the originals."),
    };
    // Closing blocks: the location stands as a monospaced block between the two fixed paragraphs.
    const std::vector<Block> tail = {
        Block::heading("About this backup"),
        Block::body("The backup is stored as an encrypted restic repository. Its contents cannot "
                    "be read without the repository password, which is held only by the owner of "
                    "this computer."),
        Block::monospaced(location),
        Block::body("This report is generated from Stowlark's own records of operations it "
                    "performed. It is not an audit and carries no warranty."),
    };
    auto expected = head;
    // Findings print their message only, entries in the context's order.
    expected.push_back(Block::body("At risk. Needs attention soon."));
    expected.push_back(Block::bullet("A restore test failed."));
    expected.push_back(Block::bullet("No recent check."));
    expected.insert(expected.end(), checkedHeading.begin(), checkedHeading.end());
    expected.push_back(Block::bullet("FAIL  Restore test Jun 10, 2026 FAILED."));
    expected.push_back(Block::bullet("PASS  Backup Jun 9, 2026."));
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ProofReport::blocks(context), expected);

    // Nothing found and nothing recorded: no bullets at all, and one sentence in their place.
    context.assessment = {HealthState::healthy, "All good.", {}, {}, {}, {}};
    context.entries.clear();
    expected = head;
    expected.push_back(Block::body("Healthy. All good."));
    expected.insert(expected.end(), checkedHeading.begin(), checkedHeading.end());
    // With no entries, the bullets give way to this single body sentence, and the rest of the
    // layout stays the same.
    expected.push_back(Block::body("No activity has been recorded yet."));
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ProofReport::blocks(context), expected);
}

// Joins page texts in order with nothing between them, so searches run over the whole report.
std::string allText(const std::vector<std::string>& pages) {
    std::string text;
    for (const auto& page : pages) {
        text += page;
    }
    return text;
}

/// expectNumberedFooters checks that every page ends with the report's footer and its number.
void expectNumberedFooters(const std::vector<std::string>& pages, const std::string& footer) {
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        // The footer text goes into the pattern as given; after it, the dot, "page" and the page's
        // own number must end the page text.
        const std::regex numbered(footer + " +· +page " + std::to_string(page + 1) + "\\s*$");
        EXPECT_TRUE(std::regex_search(pages[page], numbered)) << pages[page];
    }
}

/// A history store with one destination that has backed up, checked and tested restores,
/// with passes and failures, and one that has done nothing yet.
class ProofReportFromHistoryTest : public ProofReportTest {
protected:
    // idle starts as a copy of photos, so it shares the backend location and check intervals and
    // differs only in its fresh id and name. Nothing is ever recorded for it.
    ProofReportFromHistoryTest() {
        photos.id = RepositoryID::random();
        photos.name = "Tom's Bücher";
        photos.backend = RepositoryBackend::localFolder(location);
        photos.structureCheckIntervalDays = 7;
        photos.readDataCheckIntervalDays = 30;
        photos.restoreDrillIntervalDays = 14;
        idle = photos;
        idle.id = RepositoryID::random();
        idle.name = "Spare disk";
    }

    ProofReport::Context contextFor(const Repository& repository) const {
        ProofReport::Context context;
        context.repositoryName = repository.name;
        context.backendKind = repository.backend.kindName();
        context.resticLocation = repository.resticLocation();
        context.hostname = "studio";
        // The assessment and entries both read the same store, queried by this repository's id and
        // limited to 30 runs, 24 verifications and 24 drills.
        context.assessment = HealthMonitor(clock).assess(readHealthInputs(repository, history, {}));
        context.entries = ProofReport::entries(history.recentRuns(30, repository.id),
                                               history.verifications(repository.id, 24),
                                               history.drills(repository.id, 24));
        context.generatedAt = clock->now();
        return context;
    }

    HistoryStore history = HistoryStore::inMemory();
    // The test clock stands at the shared moment and is shared with the health monitor, so the
    // assessment and the generation time agree.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(finished);
    Repository photos;
    Repository idle;
};

TEST_F(ProofReportFromHistoryTest, PassesAndFailuresOfChecksAndDrillsAreMarkedInThePdf) {
    using std::chrono::hours;
    // Six records for photos, finishing relative to the shared moment: failed drill -1 h,
    // succeeded backup -2 h, failed deep check -26 h, failed backup -29 h, integrity check -50 h,
    // passed drill -75 h. That is the order the lines below expect.
    auto failedBackup = HistoryBuilder::run(photos.id, RunKind::backup, RunOutcome::failed,
                                            finished - hours(30), finished - hours(29));
    failedBackup.errorDetail = "The destination could not be reached.";
    history.record(failedBackup);
    history.record(HistoryBuilder::run(photos.id, RunKind::backup, RunOutcome::succeeded,
                                       finished - hours(3), finished - hours(2)));
    history.record(HistoryBuilder::check(photos.id, RunKind::structureCheck, finished - hours(50)));
    history.record(
        HistoryBuilder::check(photos.id, RunKind::dataCheck, finished - hours(26), false));
    history.record(HistoryBuilder::drill(photos.id, finished - hours(75)));
    history.record(HistoryBuilder::drill(photos.id, finished - hours(1), false));

    const auto context = contextFor(photos);
    ASSERT_EQ(context.entries.size(), 6u);
    const auto pdf = ProofReport::pdf(context);

    const auto info = test::pdfInformation(pdf);
    EXPECT_EQ(info.title, "Backup verification report — Tom's Bücher");
    EXPECT_EQ(info.author, "Stowlark");
    EXPECT_EQ(info.subject, "Verification and restore-test history");
    EXPECT_EQ(info.creator, "Stowlark 1.0.0");
    const auto pages = test::pdfPageTexts(pdf);
    EXPECT_EQ(static_cast<int>(pages.size()), info.pages);
    // The footer names the report, the repository and the computer, separated by middle dots.
    expectNumberedFooters(pages, "Stowlark verification report · Tom's Bücher · studio");

    const std::string text = allText(pages);
    // The state's display name and the headline must appear together as one line.
    const std::string status =
        std::string(displayName(context.assessment.state)) + ". " + context.assessment.headline;
    EXPECT_NE(text.find(status), std::string::npos) << text;
    // Newest first; each line carries its mark and its sentence.
    const char* const lines[] = {
        R"(FAIL\s+Restore test Jun 10, 2026 FAILED\. 1 of 10 test files did not come back)",
        R"(PASS\s+Backup Jun 10, 2026\. 1 new and 2 changed files, 1 KB added\.)",
        R"(FAIL\s+Deep verification Jun 9, 2026 \(5% of stored data read back\) FAILED with 1)",
        R"(FAIL\s+Backup Jun 9, 2026 FAILED\. The destination could not be reached\.)",
        R"(PASS\s+Integrity check Jun 8, 2026\. No errors found\.)",
        R"(PASS\s+Restore test Jun 7, 2026\. 10 of 10 test files were restored and matched)",
    };
    // Each pattern is searched only after the end of the previous match, so finding all six proves
    // their order; the counts inside the patterns are those the builder's records carry.
    std::size_t from = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::smatch match;
        const std::string rest = text.substr(from);
        ASSERT_TRUE(std::regex_search(rest, match, std::regex(line))) << text;
        from += static_cast<std::size_t>(match.position(0) + match.length(0));
    }
    // The location stands unredacted, quote and accented letter included.
    EXPECT_NE(text.find(location), std::string::npos);
    test::expectInsidePageMargins(test::pdfWords(pdf));
}

// A check that could not read the destination is no failed verification: the report a user
// shows to others says it did not run, and why, and marks nothing FAIL that never read the data;
// nor is a backup the program did not live to end.
TEST_F(ProofReportFromHistoryTest, ACheckThatCouldNotRunIsPrintedAsNotRunNeverAsAFailure) {
    using std::chrono::hours;
    // Interrupted backup at -6 h, succeeded backup at -4 h, passed integrity check at -3 h.
    history.record(HistoryBuilder::run(photos.id, RunKind::backup, RunOutcome::interrupted,
                                       finished - hours(6), finished - hours(6)));
    history.record(HistoryBuilder::run(photos.id, RunKind::backup, RunOutcome::succeeded,
                                       finished - hours(5), finished - hours(4)));
    history.record(HistoryBuilder::check(photos.id, RunKind::structureCheck, finished - hours(3)));
    // As the verification service keeps them, a run of the check's kind, and as the Proof
    // section passes them on, with the error's sentence alone.
    const Repository other = idle;
    // Two not-run records for photos, a keyring failure at -2 h and a cancellation at -1 h, and
    // one for the other destination at the shared moment, which photos' report must not show.
    for (const auto& [repository, kind, error, at] :
         {std::tuple{photos, RunKind::structureCheck, StowlarkError::keyringUnavailable("locked"),
                     finished - hours(2)},
          std::tuple{photos, RunKind::dataCheck, StowlarkError::canceled(), finished - hours(1)},
          std::tuple{other, RunKind::structureCheck, StowlarkError::canceled(), finished}}) {
        auto record = notRunRecord(kind, repository, at - hours(1), at, error);
        // The detail is set to the error's own sentence, which the NOT RUN line is expected to
        // print.
        record.errorDetail = record.errorSentence();
        history.record(record);
    }

    const auto pdf = ProofReport::pdf(contextFor(photos));
    // The lines as read, each wrapped line joined again.
    const std::string text =
        std::regex_replace(allText(test::pdfPageTexts(pdf)), std::regex(R"(\s+)"), " ");
    // Marks by outcome: a canceled check prints STOPPED, one that could not open the destination
    // prints NOT RUN, and an interrupted backup prints INTERRUPTED.
    const char* const lines[] = {
        "• STOPPED Deep verification Jun 10, 2026 was stopped. ",
        "• NOT RUN Integrity check Jun 10, 2026 could not run. Stowlark could not read this "
        "destination's password from your keyring, so the backup was not opened. ",
        "• PASS Integrity check Jun 10, 2026. No errors found. ",
        "• PASS Backup Jun 10, 2026. ",
        "• INTERRUPTED Backup Jun 10, 2026 was interrupted: Stowlark ended before it finished.",
    };
    std::size_t from = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const auto at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << text;
        // Searching from the end of the previous find enforces the newest-first order.
        from = at + std::strlen(line);
    }
    // The search is for the bare four letters, so it rules out a FAIL mark and the word FAILED in
    // any sentence.
    EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
    test::expectInsidePageMargins(test::pdfWords(pdf));
}

TEST_F(ProofReportFromHistoryTest, ADestinationWithNothingRecordedSaysSo) {
    const auto context = contextFor(idle);
    // A destination with no history gives no entries but does give findings, which print as
    // bullets.
    ASSERT_TRUE(context.entries.empty());
    ASSERT_FALSE(context.assessment.findings.empty());
    const auto pages = test::pdfPageTexts(ProofReport::pdf(context));
    ASSERT_EQ(pages.size(), 1u);
    expectNumberedFooters(pages, "Stowlark verification report · Spare disk · studio");
    const auto& text = pages[0];
    EXPECT_NE(text.find("No activity has been recorded yet."), std::string::npos) << text;
    EXPECT_EQ(text.find("PASS"), std::string::npos);
    // The trailing space matches a FAIL mark, which spaces follow, while still letting a finding
    // contain a word such as FAILED.
    EXPECT_EQ(text.find("FAIL "), std::string::npos);
    EXPECT_NE(text.find("•"), std::string::npos) << "the findings are bullets";
}

TEST_F(ProofReportTest, AHistoryOfThreeHundredBackupsRunsOverPagesInOrder) {
    const auto repository = RepositoryID::random();
    std::vector<RunRecord> runs;
    std::vector<VerificationRecord> checks;
    for (int day = 0; day < 300; ++day) {
        // Day 0 is the shared moment and each later day one day earlier, so rising day numbers run
        // newest first.
        const Date at = finished - std::chrono::hours(24) * day;
        auto backup = HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded,
                                          at - std::chrono::minutes(5), at);
        // filesNew equals the day number, so each line's count tells which backup it is.
        backup.filesNew = day;
        runs.push_back(backup);
        // A check every seventh day, on days 0 to 294, makes 43 checks; the 22 on multiples of 14
        // pass and the other 21 fail.
        if (day % 7 == 0) {
            checks.push_back(HistoryBuilder::check(repository, RunKind::structureCheck,
                                                   at - std::chrono::hours(1), day % 14 == 0));
        }
    }
    auto context = photosContext();
    context.assessment.headline = "All good.";
    // No drills, so 300 backups and 43 checks make 343 entries.
    context.entries = ProofReport::entries(runs, checks, {});
    const auto pdf = ProofReport::pdf(context);

    const auto pages = test::pdfPageTexts(pdf);
    // A history this long must span at least eight pages.
    ASSERT_GE(pages.size(), 8u);
    EXPECT_EQ(static_cast<int>(pages.size()), test::pdfInformation(pdf).pages);
    expectNumberedFooters(pages, "Stowlark verification report · Tom's Bücher · studio");

    // Every backup line appears once, newest first, whichever page it falls on.
    const std::string text = allText(pages);
    const std::regex backupLine(R"(PASS\s+Backup \w+ \d+, \d+\.\s+(\d+)\s+new and)");
    int expectedDay = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), backupLine), end; it != end; ++it) {
        // ASSERT stops at the first out-of-place line rather than reporting every line after it.
        ASSERT_EQ(std::stoi((*it)[1]), expectedDay) << (*it)[0];
        ++expectedDay;
    }
    EXPECT_EQ(expectedDay, 300);
    const std::regex checkLine(R"((PASS|FAIL)\s+Integrity check)");
    // Each check appears exactly once with its mark, whether it passed or failed.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), checkLine),
                            std::sregex_iterator()),
              static_cast<long>(checks.size()));
    // The closing statement survives the long list.
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(It is not an audit and\s+carries no warranty\.)")))
        << pages.back();
    test::expectInsidePageMargins(test::pdfWords(pdf));
}

} // namespace
} // namespace stowlark
