/*
 * Checks the content functions behind the status views: each takes model values (a health state,
 * an activity, an outcome, a progress report, a finding or card inputs) and a fixed now, and
 * returns the texts, symbols, colours and accessible labels a widget will show, so the wording is
 * checked without building any widget. The fixture pins an en_US locale in UTC, which keeps
 * relative dates and numbers such as "2 hr. ago" and "2 MB/s" stable. The small builders below
 * supply the shared inputs: a disk destination, an at-risk assessment, a half-done progress report
 * and a drill that failed three hours before now.
 */
#include "app/screens/kit/StatusViewContent.hpp"

#include "tests/support/PinnedLocale.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using LowerPart = DestinationCardContent::LowerPart;

// A fixed instant that every relative date here is measured from, so "3 hr. ago" never depends on
// the clock.
const Date now = Date{} + 1'800'000'000s;

// An external-disk destination; destinationCardContent reads it as "External disk" and uses its
// name in the card's accessible label.
Repository homeDisk() {
    Repository repository;
    repository.name = "Home disk";
    repository.backend = RepositoryBackend::externalDisk("Archive", "Backups", std::nullopt);
    return repository;
}

// Its headline is what a card falls back to in its lower part, and what the card's accessible
// label ends with when nothing is running.
HealthAssessment atRiskAssessment() {
    HealthAssessment assessment;
    assessment.state = HealthState::atRisk;
    assessment.headline = "The last backup is four days old.";
    return assessment;
}

// Half done at 2'000'000 per second, which the content reads as "50%" and "2 MB/s"; the estimate
// and current item give the full progress line.
OperationProgress halfwayProgress() {
    OperationProgress progress;
    progress.fractionComplete = 0.5;
    progress.throughput = 2'000'000;
    progress.estimatedTimeRemaining = 300;
    progress.currentItem = "/home/ana/Pictures/2024/holiday.jpg";
    return progress;
}

// Dated three hours before now, so its row reads "3 hr. ago"; the failed verdict gives the
// "Failed: " prefix in accessible labels.
ActivityOutcome failedDrill() {
    return {"Two files did not match what is on disk.", RunVerdict::failed, now - 3h};
}

class StatusViewContentTest : public testing::Test {
    // Lives as long as each test, so times and numbers follow en_US and UTC whatever the machine
    // is set to.
    test::PinnedLocale locale_{"en_US", "UTC"};
};

// In both cases the accessible label names the status, even when false leaves the badge with no
// visible title.
TEST_F(StatusViewContentTest, HealthBadgeIsReadWithItsStatusAlsoWithoutItsTitle) {
    const HealthBadgeContent shown = healthBadgeContent(HealthState::atRisk, true);
    EXPECT_EQ(shown.symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(shown.title, QStringLiteral("At risk"));
    EXPECT_EQ(shown.accessibleLabel, QStringLiteral("Status: At risk"));

    const HealthBadgeContent bare = healthBadgeContent(HealthState::healthy, false);
    EXPECT_EQ(bare.title, std::nullopt);
    EXPECT_EQ(bare.accessibleLabel, QStringLiteral("Status: Healthy"));
}

// A running activity wins over any outcome: the shallow check and the stopping backup both come
// with a failed drill, yet the row reads the activity.
TEST_F(StatusViewContentTest, ActivityRowShowsTheRunningActivityBeforeAnyOutcome) {
    struct Case {
        const char* label;
        std::optional<RepositoryActivity> activity;
        std::optional<ActivityOutcome> outcome;
        ActivityRowContent::Kind kind;
        QString sentence;
        QString accessibleLabel;
    };
    // A running activity is read by its sentence alone, while an outcome gains its verdict as a
    // prefix; with neither, both texts are empty and the kind is nothing.
    const Case cases[] = {
        {"shallow check and an outcome", RepositoryActivity::checking(false), failedDrill(),
         ActivityRowContent::Kind::running, QStringLiteral("Checking the vault…"),
         QStringLiteral("Checking the vault…")},
        {"deep check", RepositoryActivity::checking(true), std::nullopt,
         ActivityRowContent::Kind::running, QStringLiteral("Reading data back from the vault…"),
         QStringLiteral("Reading data back from the vault…")},
        {"backup being stopped", RepositoryActivity::stoppingBackup(), failedDrill(),
         ActivityRowContent::Kind::running, QStringLiteral("Stopping…"),
         QStringLiteral("Stopping…")},
        {"drill", RepositoryActivity::testingRestore(), std::nullopt,
         ActivityRowContent::Kind::running, QStringLiteral("Testing a restore…"),
         QStringLiteral("Testing a restore…")},
        {"failed outcome alone", std::nullopt, failedDrill(), ActivityRowContent::Kind::outcome,
         QStringLiteral("Two files did not match what is on disk."),
         QStringLiteral("Failed: Two files did not match what is on disk.")},
        {"neither", std::nullopt, std::nullopt, ActivityRowContent::Kind::nothing, QString(),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ActivityRowContent content =
            activityRowContent(c.activity, c.outcome, now, std::nullopt);
        EXPECT_EQ(content.kind, c.kind);
        EXPECT_EQ(content.sentence, c.sentence);
        EXPECT_EQ(content.accessibleLabel, c.accessibleLabel);
    }
}

// The verdict chooses the mark: passed and failed each have their own symbol and colour, while
// notRun, stopped and inconclusive share one grey slashed circle and differ only in their spoken
// prefix.
TEST_F(StatusViewContentTest, OutcomeIsMarkedAndReadByItsVerdictAndDatedRelativeToNow) {
    const QColor green = QColor::fromRgbF(0.13f, 0.55f, 0.29f);
    const QColor red = QColor::fromRgbF(0.78f, 0.16f, 0.16f);
    const QColor grey(107, 112, 120);
    // A long sentence, to show that the accessible label carries the whole outcome sentence after
    // its prefix.
    const std::string keyring = "Stowlark could not read this destination's password from your "
                                "keyring, so the backup was not opened.";
    const struct {
        const char* label;
        ActivityOutcome outcome;
        const char* symbol;
        QColor colour;
        const char* when;
        std::string accessibleLabel;
    } cases[] = {
        {"passed",
         {"Checked the vault.", RunVerdict::passed, now - 20s},
         "checkmark.circle.fill",
         green,
         "just now",
         "Passed: Checked the vault."},
        {"found a problem", failedDrill(), "xmark.octagon.fill", red, "3 hr. ago",
         "Failed: Two files did not match what is on disk."},
        {"could not run",
         {keyring, RunVerdict::notRun, now - 1h},
         "slash.circle",
         grey,
         "1 hr. ago",
         "Did not run: " + keyring},
        {"stopped",
         {"The operation was stopped.", RunVerdict::stopped, now - 2min},
         "slash.circle",
         grey,
         "2 min. ago",
         "Stopped: The operation was stopped."},
        {"compared nothing",
         {"There are no snapshots to test yet.", RunVerdict::inconclusive, now - 3h},
         "slash.circle",
         grey,
         "3 hr. ago",
         "Inconclusive: There are no snapshots to test yet."},
    };
    // when is now minus the outcome's date: 20 s gives "just now", 2 min gives "2 min. ago", 1 h
    // gives "1 hr. ago" and 3 h gives "3 hr. ago".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ActivityRowContent content =
            activityRowContent(std::nullopt, c.outcome, now, std::nullopt);
        EXPECT_EQ(content.kind, ActivityRowContent::Kind::outcome);
        EXPECT_EQ(content.mark.symbol, QString::fromUtf8(c.symbol));
        // Only the light variant of the mark's colour is compared.
        EXPECT_EQ(content.mark.colour.light, c.colour);
        EXPECT_EQ(content.sentence, QString::fromStdString(c.outcome.sentence));
        EXPECT_EQ(content.when, QString::fromUtf8(c.when));
        EXPECT_EQ(content.accessibleLabel, QString::fromStdString(c.accessibleLabel));
    }
}

// Without an assessment the card falls back to the attention state, and although a headline is
// asked for, there is none to show, so the lower part is nothing.
TEST_F(StatusViewContentTest, CardWithoutAssessmentIsDrawnAsAttentionWithoutHeadline) {
    DestinationCardInputs inputs{.repository = homeDisk(), .showsHeadline = true};
    const DestinationCardContent content = destinationCardContent(inputs, now);
    EXPECT_EQ(content.state, HealthState::attention);
    EXPECT_EQ(content.symbol, QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(content.chipTitle, QStringLiteral("Attention"));
    EXPECT_EQ(content.lowerPart, LowerPart::nothing);
}

// The lower part is the first that applies: progress, only when running with a progress report;
// then the activity row, when there is an activity or an outcome; then the headline, when asked
// for; else nothing. Progress without running, for example, skips to the headline.
TEST_F(StatusViewContentTest, CardLowerPartIsTheFirstThatApplies) {
    struct Case {
        const char* label;
        bool isRunning;
        bool hasProgress;
        bool hasActivity;
        bool hasOutcome;
        bool showsHeadline;
        LowerPart expected;
    };
    const Case cases[] = {
        {"running with progress beats activity and outcome", true, true, true, true, true,
         LowerPart::progress},
        {"progress without running is not shown", false, true, false, false, true,
         LowerPart::headline},
        {"running without progress shows the activity", true, false, true, false, true,
         LowerPart::activity},
        {"an outcome alone shows the row", false, false, false, true, true, LowerPart::activity},
        {"running without progress or activity shows the headline", true, false, false, false, true,
         LowerPart::headline},
        {"headline not asked for", true, false, false, false, false, LowerPart::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the at-risk assessment, so a headline is always there to fall back
        // on.
        DestinationCardInputs inputs{.repository = homeDisk(),
                                     .assessment = atRiskAssessment(),
                                     .isRunning = c.isRunning,
                                     .showsHeadline = c.showsHeadline};
        if (c.hasProgress) {
            inputs.progress = halfwayProgress();
        }
        if (c.hasActivity) {
            inputs.activity = RepositoryActivity::backingUp();
        }
        if (c.hasOutcome) {
            inputs.outcome = failedDrill();
        }
        EXPECT_EQ(destinationCardContent(inputs, now).lowerPart, c.expected);
    }
}

// A backup under way that its destination's health tells is held up (the folder does not
// answer, the destination cannot be reached, no progress for long) shows why in place of its
// progress and of "Backing up…"; other findings, and a held-up finding with no backup under
// way, leave the card as it was.
TEST_F(StatusViewContentTest, ARunningBackupHeldUpTellsWhyInPlaceOfItsProgress) {
    using Kind = HealthFinding::Kind;
    // The held-up finding's own message becomes the running row's sentence, so the same text can
    // be looked for in the row and in the card's accessible label.
    const QString why = QStringLiteral("The folder of “Home disk” does not answer.");
    const struct Case {
        const char* label;
        Kind kind;
        bool isRunning;
        LowerPart expected;
        bool tellsWhy;
    } cases[] = {
        {"the destination does not answer", Kind::destinationUnreachable, true, LowerPart::activity,
         true},
        {"no progress for long", Kind::backupStalled, true, LowerPart::activity, true},
        {"another finding", Kind::destinationLow, true, LowerPart::progress, false},
        {"no backup under way", Kind::destinationUnreachable, false, LowerPart::nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto assessment = atRiskAssessment();
        // A destinationLow finding comes first in every case, so a held-up finding is found even
        // in second place, while destinationLow alone never takes the place of the progress.
        assessment.findings = {
            {Kind::destinationLow, HealthState::atRisk, "Little space left.", ""},
            {c.kind, HealthState::atRisk, why.toStdString(), "Check it."}};
        // showsHeadline is off, so with no backup under way and no activity the lower part is
        // nothing rather than the headline.
        DestinationCardInputs inputs{.repository = homeDisk(),
                                     .assessment = assessment,
                                     .progress = halfwayProgress(),
                                     .isRunning = c.isRunning,
                                     .showsHeadline = false};
        if (c.isRunning) {
            inputs.activity = RepositoryActivity::backingUp();
        }
        const auto content = destinationCardContent(inputs, now);
        EXPECT_EQ(content.lowerPart, c.expected);
        if (c.tellsWhy) {
            EXPECT_EQ(content.activity.kind, ActivityRowContent::Kind::running);
            EXPECT_EQ(content.activity.sentence, why);
            EXPECT_TRUE(content.accessibleLabel.endsWith(why))
                << content.accessibleLabel.toStdString();
        }
    }
}

// The kind label follows the backend; lastBackup stays absent until a date is given and is then
// read relative to now.
TEST_F(StatusViewContentTest, CardSubtitleNamesTheKindAndTheLastBackupWhenThereIsOne) {
    DestinationCardInputs inputs{.repository = homeDisk(), .assessment = atRiskAssessment()};
    const DestinationCardContent without = destinationCardContent(inputs, now);
    EXPECT_EQ(without.kindLabel, QStringLiteral("External disk"));
    EXPECT_EQ(without.lastBackup, std::nullopt);
    // A folder chosen on a connected disk is the same kind of place.
    auto folderOnDisk = inputs;
    // A folder path under /run/media gives "External disk", while the card cases in the GUI checks
    // show /srv folders reading "Folder".
    folderOnDisk.repository.backend =
        RepositoryBackend::localFolder("/run/media/ann/KSPARE/Backups");
    EXPECT_EQ(destinationCardContent(folderOnDisk, now).kindLabel, QStringLiteral("External disk"));

    // 30 s before now reads "just now" and 2 h reads "2 hr. ago".
    inputs.lastBackup = now - 30s;
    EXPECT_EQ(destinationCardContent(inputs, now).lastBackup, QStringLiteral("just now"));
    inputs.lastBackup = now - 2h;
    EXPECT_EQ(destinationCardContent(inputs, now).lastBackup, QStringLiteral("2 hr. ago"));
}

// The accessible label joins name, kind, last backup and state with commas, then the lower part:
// while running, the progress block's label and value; otherwise the assessment's headline.
TEST_F(StatusViewContentTest, CardIsReadAsOneElementWithEveryPartShown) {
    DestinationCardInputs inputs{.repository = homeDisk(),
                                 .assessment = atRiskAssessment(),
                                 .progress = halfwayProgress(),
                                 .isRunning = true,
                                 .lastBackup = now - 2h};
    EXPECT_EQ(destinationCardContent(inputs, now).accessibleLabel,
              QStringLiteral("Home disk, External disk, 2 hr. ago, At risk, Backing up Home disk, "
                             "50% complete"));
    inputs.isRunning = false;
    EXPECT_EQ(destinationCardContent(inputs, now).accessibleLabel,
              QStringLiteral("Home disk, External disk, 2 hr. ago, At risk, The last backup is "
                             "four days old."));
}

// The line holds the percentage, a dot and the speed, then a dot and the time left only when there
// is an estimate; a zero speed reads as a dash, so the bare line ends in that dash and never in a
// dot.
TEST_F(StatusViewContentTest, ProgressLineEndsInTheTimeLeftOrTheSpeedNeverInADot) {
    OperationProgress progress = halfwayProgress();
    const ProgressBlockContent full = progressBlockContent(progress, QStringLiteral("Home disk"));
    EXPECT_EQ(full.percentage, QStringLiteral("50%"));
    EXPECT_EQ(full.throughput, QStringLiteral("2 MB/s"));
    EXPECT_FALSE(full.timeRemaining.isEmpty());
    EXPECT_EQ(full.currentItem, QStringLiteral("/home/ana/Pictures/2024/holiday.jpg"));
    EXPECT_EQ(full.accessibleLabel, QStringLiteral("Backing up Home disk"));
    EXPECT_EQ(full.accessibleValue, QStringLiteral("50% complete"));
    EXPECT_EQ(full.lineParts,
              (QStringList{QStringLiteral("50%"), QStringLiteral("·"), QStringLiteral("2 MB/s"),
                           QStringLiteral("·"), full.timeRemaining}));

    // With no estimate, no speed and no current item, the line keeps only the percentage, a dot
    // and the dash, and there is no current item to show.
    progress.estimatedTimeRemaining.reset();
    progress.throughput = 0;
    progress.currentItem.reset();
    const ProgressBlockContent bare = progressBlockContent(progress, QStringLiteral("Home disk"));
    EXPECT_EQ(bare.timeRemaining, QString());
    EXPECT_EQ(bare.throughput, QStringLiteral("—"));
    EXPECT_EQ(bare.lineParts,
              (QStringList{QStringLiteral("50%"), QStringLiteral("·"), QStringLiteral("—")}));
    EXPECT_EQ(bare.currentItem, std::nullopt);
}

// The finding's severity sets the symbol and the spoken prefix, and its suggestion becomes the
// accessible hint; an empty suggestion gives no suggestion and an empty hint.
TEST_F(StatusViewContentTest, FindingIsReadBySeverityWithItsSuggestionAsHint) {
    HealthFinding finding{HealthFinding::Kind::drillFailed, HealthState::failed,
                          "The last restore drill failed.", "Run a drill again."};
    const FindingRowContent content = findingRowContent(finding);
    EXPECT_EQ(content.symbol, QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(content.accessibleLabel, QStringLiteral("Failed: The last restore drill failed."));
    EXPECT_EQ(content.accessibleHint, QStringLiteral("Run a drill again."));

    finding.suggestion.clear();
    const FindingRowContent bare = findingRowContent(finding);
    EXPECT_EQ(bare.suggestion, std::nullopt);
    EXPECT_EQ(bare.accessibleHint, QString());
}

} // namespace
} // namespace stowlark
