/*
 * Tests the sentences shown to the user about vault activity. `RepositoryActivity` values give
 * labels for ongoing work. `ActivityOutcome::forCheck` and `forDrill` turn a finished check or
 * restore drill into a sentence, its verdict (`verdictOf`) and a time. The tests pin down which
 * sentence wins when several conditions apply.
 */
#include "core/history/ActivitySentences.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Records carry the earlier moment and outcomes are built with the later one, so each comparison
// shows that the outcome's time is the one passed in, not the record's.
const Date recorded = dateFromUnixSeconds(1'600'000'000);
const Date now = dateFromUnixSeconds(1'700'000'000);

TEST(ActivitySentencesTest, ActivityLabels) {
    EXPECT_EQ(RepositoryActivity::checking(true).label(), "Reading data back from the vault…");
    EXPECT_EQ(RepositoryActivity::checking(false).label(), "Checking the vault…");
    EXPECT_EQ(RepositoryActivity::backingUp().label(), "Backing up…");
    EXPECT_EQ(RepositoryActivity::stoppingBackup().label(), "Stopping…");
    EXPECT_EQ(RepositoryActivity::testingRestore().label(), "Testing a restore…");
    // The flag given to `checking` takes part in equality.
    EXPECT_NE(RepositoryActivity::checking(true), RepositoryActivity::checking(false));
    EXPECT_EQ(RepositoryActivity::checking(true), RepositoryActivity::checking(true));
    // A backup being stopped is still a backup, told apart only by its mark.
    EXPECT_NE(RepositoryActivity::stoppingBackup().get_if<RepositoryActivity::BackingUp>(),
              nullptr);
    // The stop mark is read through `isStoppingBackup`; a plain backup and a check both report
    // false.
    EXPECT_TRUE(RepositoryActivity::stoppingBackup().isStoppingBackup());
    EXPECT_FALSE(RepositoryActivity::backingUp().isStoppingBackup());
    EXPECT_FALSE(RepositoryActivity::checking(true).isStoppingBackup());
}

// A passed data check quotes its coverage text ("12.5%"). With three broken packs and zero errors
// the count is 3; a failed check with neither still reports 1 problem.
TEST(ActivitySentencesTest, CheckSentences) {
    struct Case {
        const char* label;
        VerificationRecord check;
        const char* sentence;
    } cases[] = {
        {"data check passed",
         {"V", "R", RunKind::dataCheck, recorded, recorded, 0, {}, "12.5%", true},
         "Read 12.5% of the stored data back — all of it verified."},
        {"structure check passed",
         {"V", "R", RunKind::structureCheck, recorded, recorded, 0, {}, std::nullopt, true},
         "Checked the vault — every file it refers to is present."},
        {"broken packs outnumber errors",
         {"V", "R", RunKind::dataCheck, recorded, recorded, 0, {"a", "b", "c"}, "5%", false},
         "The check found 3 problems in the vault."},
        {"one error",
         {"V", "R", RunKind::structureCheck, recorded, recorded, 1, {}, std::nullopt, false},
         "The check found 1 problem in the vault."},
        {"failed without a count",
         {"V", "R", RunKind::structureCheck, recorded, recorded, 0, {}, std::nullopt, false},
         "The check found 1 problem in the vault."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto outcome = ActivityOutcome::forCheck(c.check, now);
        // The verdict comes from `verdictOf` on the same record, so these cases check only the
        // sentence and the time.
        EXPECT_EQ(outcome, (ActivityOutcome{c.sentence, verdictOf(c.check), now}));
    }
}

TEST(ActivitySentencesTest, DrillSentences) {
    // The arguments are the counts of files tested, matched, gone and mismatched, then the pass
    // flag, an optional detail text and the damage flag; the 1000 stays fixed.
    const auto drill = [](std::int64_t tested, std::int64_t matched, std::int64_t gone,
                          std::int64_t mismatched, bool passed,
                          std::optional<std::string> detail = std::nullopt, bool damaged = false) {
        return DrillRecord("D", "R", std::nullopt, recorded, recorded, tested, matched, gone,
                           mismatched, 1000, passed, std::move(detail), damaged);
    };
    const std::string damage = "Some of the stored data files are damaged. Files in this backup "
                               "may not restore correctly.";
    struct Case {
        const char* label;
        DrillRecord drill;
        const char* sentence;
    } cases[] = {
        {"passed", drill(12, 12, 0, 0, true), "12 of 12 test files restored and matched."},
        {"mismatch", drill(3, 2, 0, 1, false), "1 of 3 test files did not restore correctly."},
        {"the one file passed", drill(1, 1, 0, 0, true), "The test file restored and matched."},
        {"the one file mismatched", drill(1, 0, 0, 1, false),
         "The test file did not restore correctly."},
        {"nothing to test", drill(0, 0, 0, 0, false),
         "Nothing could be tested — the backup contains no files."},
        {"nothing tested comes before a mismatch count", drill(0, 0, 0, 3, false),
         "Nothing could be tested — the backup contains no files."},
        {"nothing tested with its own reason, before a mismatch count",
         drill(0, 0, 0, 3, false, "There are no snapshots to test yet."),
         "There are no snapshots to test yet."},
        {"stopped before testing: its own reason",
         drill(0, 0, 0, 0, false, "There are no snapshots to test yet."),
         "There are no snapshots to test yet."},
        {"damage stopped the restore before any file came back",
         drill(0, 0, 0, 0, false, damage, true), damage.c_str()},
        {"damage kept one of fifty files from coming back",
         drill(50, 49, 0, 1, false, "1 of 50 test files did not come back correctly. " + damage,
               true),
         "1 of 50 test files did not restore correctly."},
        {"damage met while every file came back", drill(3, 3, 0, 0, false, damage, true),
         damage.c_str()},
        {"originals gone", drill(5, 0, 2, 0, false),
         "Restored 5 test files, but none of the originals still exist on this computer to "
         "compare against."},
        {"the one original gone", drill(1, 0, 1, 0, false),
         "Restored 1 test file, but none of the originals still exist on this computer to "
         "compare against."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // As with checks, the expected verdict is computed by `verdictOf` from the same drill
        // record.
        EXPECT_EQ(ActivityOutcome::forDrill(c.drill, now),
                  (ActivityOutcome{c.sentence, verdictOf(c.drill), now}));
    }
}

} // namespace
} // namespace stowlark
