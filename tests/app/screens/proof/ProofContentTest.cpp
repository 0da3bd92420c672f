/*
 * Tests how the Proof screen turns backup, restore, check and restore-test records into rows with
 * a symbol, a light-mode colour, a sentence and an accessible label, and that the PDF report
 * prints each sentence after a one-word mark. The helpers build one record of each kind ending at
 * `finished`. `entryOf` passes them through `ProofReport::entries`, so each case is the entry the
 * screen would show. Further tests cover several things: how `proofEntries` reads a history where
 * one check attempt was kept twice, how `writeProofReport` reports every outcome of composing and
 * writing, the sentence shown when nothing was checked, and the deep check's description.
 */
#include "app/screens/proof/ProofContent.hpp"

#include "core/history/HistoryStore.hpp"
#include "setup/documents/PDFComposer.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <new>

namespace stowlark {
namespace {

// June 10, 2026, 14:00 UTC.
const Date finished = dateFromUnixSeconds(1781100000);

// Builds a run for a random repository that lasts three minutes and ends at `finished`. The error
// code and detail are set only when non-null, so a case can leave out either one; the restore
// failure passes a detail with no code.
RunRecord run(RunKind kind, RunOutcome outcome, const char* code = nullptr,
              const char* detail = nullptr) {
    auto made = test::HistoryBuilder::run(RepositoryID::random(), kind, outcome,
                                          finished - std::chrono::minutes(3), finished);
    if (code) {
        made.errorCode = code;
    }
    if (detail) {
        made.errorDetail = detail;
    }
    return made;
}

// Builds a verification record whose exit status is 0 when it passed and 1 when it failed. A null
// subset stays empty, as for integrity checks, while deep checks pass a share such as "5%" that
// appears in the sentence. `packs` names the damaged data files: two give "2 stored data files are
// damaged", and none gives "FAILED with 1 error".
VerificationRecord check(RunKind kind, const char* subset, bool passed,
                         std::vector<std::string> packs = {}) {
    return VerificationRecord("check", "R", kind, finished - std::chrono::minutes(5), finished,
                              passed ? 0 : 1, packs,
                              subset ? std::optional<std::string>(subset) : std::nullopt, passed);
}

// The total is matched plus mismatched, and the drill passes only if at least one file matched and
// none mismatched. So drill(9, 1) totals 10 and fails, and drill(0, 0) has nothing to compare,
// which the cases expect to read as inconclusive.
DrillRecord drill(std::int64_t matched, std::int64_t mismatched,
                  std::optional<std::string> detail = std::nullopt) {
    return DrillRecord("drill", "R", "0123abcd", finished - std::chrono::minutes(2), finished,
                       matched + mismatched, matched, 0, mismatched, 0,
                       matched > 0 && mismatched == 0, std::move(detail));
}

// `at(0)` throws `std::out_of_range` if the records yield no entry, so a case whose records are
// dropped fails loudly.
ProofReport::Entry entryOf(std::vector<RunRecord> runs, std::vector<VerificationRecord> checks,
                           std::vector<DrillRecord> drills) {
    return ProofReport::entries(runs, checks, drills).at(0);
}

/// reportLine is the line the backup verification report prints for the entry alone.
std::string reportLine(const ProofReport::Entry& entry) {
    ProofReport::Context context;
    context.entries = {entry};
    const auto blocks = ProofReport::blocks(context);
    // `std::find` compares whole blocks, so the heading text must match exactly. When it is
    // absent, `heading` is `end` and the distance check below returns an empty string.
    const auto heading = std::find(blocks.begin(), blocks.end(),
                                   PDFComposer::Block::heading("What was checked, and when"));
    // The heading, the sentence that explains the list, then the entry's line.
    if (blocks.end() - heading < 3) {
        // Fewer than three blocks from the heading means no line was printed for the entry; the
        // empty string then fails the comparison in the caller.
        return {};
    }
    // `get_if` yields null when the block two after the heading is not a bullet, which also gives
    // an empty string.
    const auto* bullet = (heading + 2)->get_if<PDFComposer::Block::Bullet>();
    return bullet ? bullet->text : std::string();
}

// Each kind of run, in each way it can end, has its own mark in the Proof section, is read once
// with its verdict's word, and prints its own word in the report: only a problem found is red.
TEST(ProofContentTest, EachRunIsMarkedReadAndPrintedAsPassedFailedOrWithoutAVerdict) {
    // Pinning the language and time zone fixes how dates and byte counts are written, so the
    // expected sentences can be spelled out in full.
    test::PinnedLocale locale{"en_US", "UTC"};
    // These are compared with `row.mark.colour.light`, the colour used in the light appearance.
    const QColor green = QColor::fromRgbF(0.13f, 0.55f, 0.29f);
    const QColor red = QColor::fromRgbF(0.78f, 0.16f, 0.16f);
    const QColor grey(107, 112, 120);
    const char* const keyring = "Stowlark could not read this destination's password from your "
                                "keyring, so the backup was not opened.";
    // `run()` sets only the kind and outcome, so the counts are set here: 3 new files, 1 changed
    // and 2000 bytes print as "3 new and 1 changed files, 2 KB added."
    auto backedUp = run(RunKind::backup, RunOutcome::succeeded);
    backedUp.filesNew = 3;
    backedUp.filesChanged = 1;
    backedUp.bytesAdded = 2000;
    auto restored = run(RunKind::restore, RunOutcome::succeeded);
    restored.filesNew = 4;
    // A failed run of a check kind is not always red. The keyring_unavailable, unsafe_destination
    // and wrong_password codes give grey NOT RUN, while restic_terminated, timed_out and canceled
    // give grey STOPPED. A failed backup or restore is red FAIL.
    const struct {
        const char* label;
        ProofReport::Entry entry;
        const char* symbol;
        QColor colour;
        const char* mark;
        std::string sentence;
        std::string accessibleLabel;
    } cases[] = {
        {"backup passed", entryOf({backedUp}, {}, {}), "checkmark.seal.fill", green, "PASS",
         "Backup Jun 10, 2026. 3 new and 1 changed files, 2 KB added.",
         "Passed. Backup Jun 10, 2026. 3 new and 1 changed files, 2 KB added."},
        {"backup failed",
         entryOf({run(RunKind::backup, RunOutcome::failed, "destination_full",
                      "The destination is full.")},
                 {}, {}),
         "xmark.seal.fill", red, "FAIL", "Backup Jun 10, 2026 FAILED. The destination is full.",
         "Failed. Backup Jun 10, 2026. The destination is full."},
        {"backup stopped", entryOf({run(RunKind::backup, RunOutcome::canceled)}, {}, {}),
         "slash.circle", grey, "STOPPED", "Backup Jun 10, 2026 was stopped.",
         "Stopped. Backup Jun 10, 2026."},
        {"restore passed", entryOf({restored}, {}, {}), "checkmark.seal.fill", green, "PASS",
         "Restored 4 items (1 KB) Jun 10, 2026.", "Passed. Restored 4 items (1 KB) Jun 10, 2026."},
        {"restore failed",
         entryOf({run(RunKind::restore, RunOutcome::failed, nullptr,
                      "The folder could not be written.")},
                 {}, {}),
         "xmark.seal.fill", red, "FAIL",
         "Restore FAILED. The folder could not be written. Jun 10, 2026.",
         "Failed. Restore. The folder could not be written. Jun 10, 2026."},
        {"restore stopped", entryOf({run(RunKind::restore, RunOutcome::canceled)}, {}, {}),
         "slash.circle", grey, "STOPPED", "Restore was stopped Jun 10, 2026.",
         "Stopped. Restore Jun 10, 2026."},
        {"integrity check passed", entryOf({}, {check(RunKind::structureCheck, nullptr, true)}, {}),
         "checkmark.seal.fill", green, "PASS", "Integrity check Jun 10, 2026. No errors found.",
         "Passed. Integrity check Jun 10, 2026. No errors found."},
        {"integrity check found damage",
         entryOf({}, {check(RunKind::structureCheck, nullptr, false, {"aa11", "bb22"})}, {}),
         "xmark.seal.fill", red, "FAIL",
         "Integrity check Jun 10, 2026 FAILED. 2 stored data files are damaged.",
         "Failed. Integrity check Jun 10, 2026. 2 stored data files are damaged."},
        {"integrity check could not run",
         entryOf({run(RunKind::structureCheck, RunOutcome::failed, "keyring_unavailable", keyring)},
                 {}, {}),
         "slash.circle", grey, "NOT RUN",
         std::string("Integrity check Jun 10, 2026 could not run. ") + keyring,
         std::string("Did not run. Integrity check Jun 10, 2026. ") + keyring},
        {"integrity check stopped",
         entryOf({run(RunKind::structureCheck, RunOutcome::canceled, "canceled",
                      "The operation was stopped.")},
                 {}, {}),
         "slash.circle", grey, "STOPPED", "Integrity check Jun 10, 2026 was stopped.",
         "Stopped. Integrity check Jun 10, 2026."},
        {"deep check passed", entryOf({}, {check(RunKind::dataCheck, "5%", true)}, {}),
         "checkmark.seal.fill", green, "PASS",
         "Deep verification Jun 10, 2026 (5% of stored data read back). No errors found.",
         "Passed. Deep verification Jun 10, 2026 (5% of stored data read back). No errors "
         "found."},
        {"deep check found an error", entryOf({}, {check(RunKind::dataCheck, "5%", false)}, {}),
         "xmark.seal.fill", red, "FAIL",
         "Deep verification Jun 10, 2026 (5% of stored data read back) FAILED with 1 error.",
         "Failed. Deep verification Jun 10, 2026 (5% of stored data read back) found 1 error."},
        {"deep check stopped: the engine was killed",
         entryOf({run(RunKind::dataCheck, RunOutcome::failed, "restic_terminated",
                      "The backup engine was ended before it finished.")},
                 {}, {}),
         "slash.circle", grey, "STOPPED",
         "Deep verification Jun 10, 2026 was stopped. The backup engine was ended before it "
         "finished.",
         "Stopped. Deep verification Jun 10, 2026. The backup engine was ended before it "
         "finished."},
        {"deep check stopped by quitting",
         entryOf({run(RunKind::dataCheck, RunOutcome::canceled, "canceled")}, {}, {}),
         "slash.circle", grey, "STOPPED", "Deep verification Jun 10, 2026 was stopped.",
         "Stopped. Deep verification Jun 10, 2026."},
        {"full read passed", entryOf({}, {check(RunKind::dataCheck, "100%", true)}, {}),
         "checkmark.seal.fill", green, "PASS",
         "Deep verification Jun 10, 2026 (100% of stored data read back). No errors found.",
         "Passed. Deep verification Jun 10, 2026 (100% of stored data read back). No errors "
         "found."},
        {"full read found damage",
         entryOf({}, {check(RunKind::dataCheck, "100%", false, {"aa11"})}, {}), "xmark.seal.fill",
         red, "FAIL",
         "Deep verification Jun 10, 2026 (100% of stored data read back) FAILED. 1 stored data "
         "file is damaged.",
         "Failed. Deep verification Jun 10, 2026 (100% of stored data read back). 1 stored data "
         "file is damaged."},
        {"full read could not run: a refused address",
         entryOf({run(RunKind::dataCheck, RunOutcome::failed, "unsafe_destination",
                      "The SFTP user of this destination is not valid.")},
                 {}, {}),
         "slash.circle", grey, "NOT RUN",
         "Deep verification Jun 10, 2026 could not run. The SFTP user of this destination is not "
         "valid.",
         "Did not run. Deep verification Jun 10, 2026. The SFTP user of this destination is not "
         "valid."},
        {"restore test passed", entryOf({}, {}, {drill(10, 0)}), "checkmark.seal.fill", green,
         "PASS",
         "Restore test Jun 10, 2026. 10 of 10 test files were restored and matched the "
         "originals exactly.",
         "Passed. Restore test Jun 10, 2026. 10 of 10 test files were restored and matched the "
         "originals exactly."},
        {"restore test found a file wrong", entryOf({}, {}, {drill(9, 1)}), "xmark.seal.fill", red,
         "FAIL",
         "Restore test Jun 10, 2026 FAILED. 1 of 10 test files did not come back correctly.",
         "Failed. Restore test Jun 10, 2026. 1 of 10 test files did not come back correctly."},
        {"restore test could not run",
         entryOf({run(RunKind::restoreDrill, RunOutcome::failed, "wrong_password",
                      "The saved password does not open this backup destination.")},
                 {}, {}),
         "slash.circle", grey, "NOT RUN",
         "Restore test Jun 10, 2026 could not run. The saved password does not open this backup "
         "destination.",
         "Did not run. Restore test Jun 10, 2026. The saved password does not open this backup "
         "destination."},
        {"restore test stopped",
         entryOf({run(RunKind::restoreDrill, RunOutcome::canceled, "canceled")}, {}, {}),
         "slash.circle", grey, "STOPPED", "Restore test Jun 10, 2026 was stopped.",
         "Stopped. Restore test Jun 10, 2026."},
        {"restore test stopped: it ran past its time limit",
         entryOf({run(RunKind::restoreDrill, RunOutcome::failed, "timed_out",
                      "The operation was still running after 30 minutes and was stopped.")},
                 {}, {}),
         "slash.circle", grey, "STOPPED",
         "Restore test Jun 10, 2026 was stopped. The operation was still running after 30 "
         "minutes and was stopped.",
         "Stopped. Restore test Jun 10, 2026. The operation was still running after 30 minutes "
         "and was stopped."},
        {"restore test with nothing to compare",
         entryOf({}, {}, {drill(0, 0, "There are no snapshots to test yet.")}), "slash.circle",
         grey, "INCONCLUSIVE",
         "Restore test Jun 10, 2026 was inconclusive. There are no snapshots to test yet.",
         "Inconclusive. Restore test Jun 10, 2026. There are no snapshots to test yet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // `proofEntryRow` builds the row the screen draws from the same entry that `reportLine`
        // prints.
        const ProofEntryRow row = proofEntryRow(c.entry);
        EXPECT_EQ(row.mark.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(row.mark.colour.light, c.colour);
        EXPECT_EQ(row.sentence, QString::fromStdString(c.sentence));
        EXPECT_EQ(row.accessibleLabel, QString::fromStdString(c.accessibleLabel));
        // The report line is the mark word, two spaces, then the very sentence the screen shows,
        // so the two cannot drift apart.
        EXPECT_EQ(reportLine(c.entry), std::string(c.mark) + "  " + c.sentence);
    }
}

// Before a check that could not run had a run of its own it was kept as a failed check with an
// error line naming its code: the list tells it as the check that could not run it was, once,
// and keeps a check that found damage a failure.
TEST(ProofContentTest, AFailedCheckKeptBeforeChecksThatCouldNotRunHadRunsIsListedAsNotRun) {
    using namespace std::chrono_literals;
    // Records are stored the way older checks were kept: a failed check together with an error log
    // line that names its code.
    test::PinnedLocale locale{"en_US", "UTC"};
    const auto repository = RepositoryID::random();
    auto history = HistoryStore::inMemory();
    // `oldRow` stores a failed check lasting two seconds and an error log entry at its finish,
    // filed under "verification" for the same repository. It returns the record so its times can
    // be reused.
    const auto oldRow = [&](RunKind kind, Date at, const std::string& line) {
        auto record = test::HistoryBuilder::check(repository, kind, at, false);
        record.startedAt = at - 2s;
        auto entry = test::HistoryBuilder::logEntry(LogLevel::error, at, line);
        entry.category = "verification";
        entry.repositoryID = repository.description();
        history.record(entry);
        history.record(record);
        return record;
    };
    // A wrong_password line is expected to turn this old failure into a notRun entry that quotes
    // the saved-password sentence.
    oldRow(RunKind::structureCheck, finished - 3h,
           "Integrity check of “Home” failed: wrong_password — The saved password does not open "
           "this backup destination.");
    // A corrupted_pack line keeps this old failure a failure; with no damaged files listed it
    // reads "FAILED with 1 error".
    oldRow(RunKind::structureCheck, finished - 2h,
           "Integrity check of “Home” failed: corrupted_pack — Some of the stored data files are "
           "damaged.");
    // The same attempt kept both ways: the run of its kind stands for it.
    const auto twice = oldRow(RunKind::dataCheck, finished - 1h,
                              "Deep check of “Home” failed: restic_terminated — The backup engine "
                              "was ended before it finished.");
    // The run reuses the check's start and finish times, and that shared span is what makes the
    // two records one attempt.
    auto run = test::HistoryBuilder::run(repository, RunKind::dataCheck, RunOutcome::failed,
                                         twice.startedAt, twice.finishedAt);
    run.errorCode = "restic_terminated";
    // The detail ends with a bracketed tag that the expected sentence does not contain.
    run.errorDetail = "The backup engine was ended before it finished. [resticTerminated]";
    history.record(run);

    // Holds each entry's verdict and sentence in the order `proofEntries` returns them.
    std::vector<std::pair<RunVerdict, std::string>> listed;
    for (const auto& entry : proofEntries(history, repository)) {
        listed.emplace_back(entry.verdict, entry.sentence);
    }
    // `ElementsAre` checks both count and order: three entries from four records, newest first
    // (one, two and three hours before `finished`), so the attempt kept twice appears once.
    EXPECT_THAT(
        listed,
        testing::ElementsAre(
            testing::Pair(RunVerdict::stopped, "Deep verification Jun 10, 2026 was stopped. The "
                                               "backup engine was ended before it finished."),
            testing::Pair(RunVerdict::failed, "Integrity check Jun 10, 2026 FAILED with 1 error."),
            testing::Pair(RunVerdict::notRun,
                          "Integrity check Jun 10, 2026 could not run. The saved password does "
                          "not open this backup destination.")));
}

// `writeProofReport` returns a message in every case: a composer error, `std::bad_alloc` and a
// write into a folder that is not there all come back as the same sentence rather than escaping.
TEST(ProofContentTest, SavingTheReportSaysWhetherItWasSavedWhateverFails) {
    test::TemporaryFolder folder;
    // Four bytes are enough file content for the write to succeed.
    const auto composes = [](const ProofReport::Context&) {
        return std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
    };
    const auto cannotDraw = [](const ProofReport::Context&) -> std::vector<std::uint8_t> {
        throw PDFComposer::ComposerError::couldNotCreateContext();
    };
    const auto outOfMemory = [](const ProofReport::Context&) -> std::vector<std::uint8_t> {
        throw std::bad_alloc();
    };
    struct Case {
        const char* what;
        ProofReportComposer compose;
        std::filesystem::path file;
        const char* message;
    };
    for (const auto& c : {
             Case{"composed and written", composes, folder / "Report.pdf", "Saved to Report.pdf."},
             Case{"no drawing context", cannotDraw, folder / "Drawn.pdf",
                  "Could not save the report."},
             Case{"out of memory", outOfMemory, folder / "Memory.pdf",
                  "Could not save the report."},
             Case{"a folder that is not there", composes, folder / "missing/Report.pdf",
                  "Could not save the report."},
         }) {
        SCOPED_TRACE(c.what);
        // An empty context is passed, since the composers here ignore it.
        EXPECT_EQ(writeProofReport({}, c.file, c.compose).toStdString(), c.message);
        // The file exists exactly when the message starts with "Saved", so no failed save leaves a
        // file behind.
        EXPECT_EQ(std::filesystem::exists(c.file), std::string(c.message).starts_with("Saved"));
    }
}

// Checks run on schedule only once this computer has backed up into a destination: one kept
// for restoring is checked when the user asks, and one waiting for its folders or its first
// backup is promised no check before then.
TEST(ProofContentTest, AnEmptyListSaysWhenTheFirstCheckRuns) {
    // Two repositories exist, but only `destination` is the target of a source set; `other` never
    // is.
    Repository destination;
    destination.id = RepositoryID::random();
    destination.name = "Travel disk";
    Repository other;
    other.id = RepositoryID::random();
    other.name = "Old laptop";
    const auto set = [&](std::vector<std::string> paths) {
        SourceSet made;
        made.id = SourceSetID::random();
        made.paths = std::move(paths);
        made.destinationIDs = {destination.id};
        return made;
    };
    // `read` marks whether the history has been loaded, and `backedUp` records a last backup for
    // `destination` alone.
    const auto stateOf = [&](std::vector<SourceSet> sets, bool read, bool backedUp) {
        AppModelState state;
        state.repositories = {destination, other};
        state.sourceSets = std::move(sets);
        state.historyRead = read;
        if (backedUp) {
            state.lastBackupByRepository[destination.id] = finished;
        }
        return state;
    };
    const std::vector<std::string> documents = {"/home/someone/Documents"};
    const struct Case {
        const char* label;
        AppModelState state;
        const char* sentence;
    } cases[] = {
        {"no folder chosen", stateOf({set({})}, true, false),
         "Nothing has been checked yet. No folder is chosen to back up into “Travel disk” yet: "
         "the first check follows this computer's first backup."},
        {"no backup yet", stateOf({set(documents)}, true, false),
         "Nothing has been checked yet. Waiting for this computer's first backup to “Travel "
         "disk”: the first check follows it."},
        {"the history not read yet", stateOf({set(documents)}, false, false),
         "Nothing has been checked yet."},
        {"backed up, not checked yet", stateOf({set(documents)}, true, true),
         "Nothing has been checked yet. Stowlark runs the first check as soon as it can reach "
         "“Travel disk”."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without the history read, only the first sentence is given, whatever the folders or
        // backups; each other case adds one reason.
        EXPECT_EQ(nothingCheckedSentence(c.state, destination).toStdString(), c.sentence);
    }
    // `other` has no source set pointing at it, so even with the history read it gets the sentence
    // that sends the user to check by hand.
    EXPECT_EQ(nothingCheckedSentence(stateOf({set(documents)}, true, true), other).toStdString(),
              "Nothing has been checked yet. Stowlark checks on schedule only the backups it "
              "backs up into. Press Check the backup to check this one.");
}

// While damage stands the deep check reads everything, and says so before it starts; over a
// network it says that the whole backup comes down.
TEST(ProofContentTest, TheDeepCheckSaysHowMuchItReads) {
    // Only a read of all the data changes with the network: partial reads share one description
    // whether networked or not.
    const struct {
        bool networked;
        bool readsAll;
        const char* description;
    } cases[] = {
        {false, false, "Reads a percentage of the stored data back and verifies it"},
        {true, false, "Reads a percentage of the stored data back and verifies it"},
        {false, true, "Reads all stored data back and verifies it, since damage was found here"},
        {true, true,
         "Reads all stored data back over the network, since damage was found here: it "
         "downloads the whole backup and can take hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(deepCheckDescription(c.networked, c.readsAll), QString::fromUtf8(c.description));
    }
}

} // namespace
} // namespace stowlark
