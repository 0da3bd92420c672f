/*
 * Builds the status widgets, above all DestinationCard, and checks what they show, how assistive
 * technology reads them and how they change in place, drawing each in both appearances through the
 * KitRenderingTest harness. cardCases gives six card inputs with the texts each must show, and
 * several tests share them: to draw every card, to move each card to every other content, and to
 * follow a progress report. Page, layOut, shownTexts, accessibleText, isInsideOneElement and
 * pixelAt come from the harness. Relative dates are measured from a fixed now under a pinned
 * en_US, UTC locale.
 */
#include "tests/app/screens/kit/KitRendering.hpp"

#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/DestinationCard.hpp"
#include "app/screens/kit/DestinationProgressBlock.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/HealthBadge.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/StatusChip.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::Page;

// A fixed instant that every relative date here is measured from, so "2 hr. ago" does not depend
// on the clock.
const Date now = Date{} + 1'800'000'000s;

class StatusViewsTest : public test::KitRenderingTest {
    test::PinnedLocale locale_{"en_US", "UTC"};
};

// A destination with a name and a backend; the other Repository fields are left at their defaults.
Repository destination(std::string name, RepositoryBackend backend) {
    Repository repository;
    repository.name = std::move(name);
    repository.backend = std::move(backend);
    return repository;
}

HealthAssessment assessment(HealthState state, std::string headline) {
    HealthAssessment result;
    result.state = state;
    result.headline = std::move(headline);
    return result;
}

// A card to draw: its screenshot name, its inputs, and texts that must all appear among those
// shown, in any order.
struct CardCase {
    const char* name;
    DestinationCardInputs inputs;
    QStringList texts;
};

// Progress at 42% and 12.5 MB/s with an estimate, so the block shows both dots, and with a very
// long current item path.
std::vector<CardCase> cardCases() {
    OperationProgress progress;
    progress.fractionComplete = 0.42;
    progress.throughput = 12'500'000;
    progress.estimatedTimeRemaining = 540;
    progress.currentItem = "/home/ana/Documents/Taxes/2025/receipts/very-long-file-name-that-"
                           "goes-on-and-on.pdf";
    S3Settings s3;
    s3.provider = S3Provider::backblazeB2;
    s3.bucket = "family-photos";
    // The cases cover a running backup with progress, a deep check, a failed drill outcome, a long
    // headline, no assessment, and a start with no speed or estimate; later checks take the first
    // entry as the running card and the third as the one with the S3 provider label.
    return {
        {"destination-card-backing-up",
         {.repository = destination(
              "Home disk", RepositoryBackend::externalDisk("Archive", "Backups", std::nullopt)),
          .assessment = assessment(HealthState::healthy, "Everything is protected."),
          .progress = progress,
          .isRunning = true,
          .lastBackup = now - 2h},
         {"Home disk", "External disk", "2 hr. ago", "Healthy", "42%", "12.5 MB/s"}},
        {"destination-card-checking",
         {.repository = destination(
              "Office NAS", RepositoryBackend::sftp("ana", "nas.local", std::nullopt, "/b")),
          .assessment = assessment(HealthState::attention, "A check is overdue."),
          .lastBackup = now - 26h,
          .activity = RepositoryActivity::checking(true)},
         {"Office NAS", "SFTP server", "Attention", "Reading data back from the vault…"}},
        {"destination-card-drill-failed",
         {.repository = destination("Photos in the cloud", RepositoryBackend::s3Compatible(s3)),
          .assessment = assessment(HealthState::failed, "The last restore drill failed."),
          .lastBackup = now - 30s,
          .outcome = ActivityOutcome{"Two of 20 files did not match what is on disk, so this "
                                     "copy cannot be trusted until the next drill passes.",
                                     RunVerdict::failed, now - 3h}},
         {"Photos in the cloud", "Backblaze B2", "just now", "Failed", "3 hr. ago"}},
        {"destination-card-headline",
         {.repository = destination("Spare folder", RepositoryBackend::localFolder("/srv/b")),
          .assessment = assessment(HealthState::atRisk,
                                   "The last backup is four days old. Connect the disk or "
                                   "back up now so that recent changes are not lost.")},
         {"Spare folder", "Folder", "At risk", "The last backup is four days old."}},
        {"destination-card-unassessed",
         {.repository = destination("New disk", RepositoryBackend::localFolder("/srv/n"))},
         {"New disk", "Folder", "Attention"}},
        // No speed yet and no estimate: the line ends at the speed's dash, not in a dot.
        {"destination-card-starting",
         {.repository = destination("Home disk", RepositoryBackend::localFolder("/srv/h")),
          .assessment = assessment(HealthState::healthy, "Everything is protected."),
          .progress = OperationProgress{},
          .isRunning = true},
         {"Home disk", "0%", "\u2014"}},
    };
}

// For each case every listed text must be shown, and the card is read as one element: its
// accessible name equals the content's accessibleLabel and it exposes no children.
TEST_F(StatusViewsTest, DestinationCardsShowEveryTextInBothAppearances) {
    for (const CardCase& c : cardCases()) {
        SCOPED_TRACE(c.name);
        render(
            QString::fromLatin1(c.name), 340, [&c] { return new DestinationCard(c.inputs, now); },
            [&c](QWidget& piece, Appearance) {
                // The shown texts are joined into one string, so each expected text is found
                // wherever it sits.
                const QString shown = shownTexts(piece).join(QStringLiteral("\n"));
                // A dot only between two parts: none before a time left that is not given.
                if (auto* block = piece.findChild<DestinationProgressBlock*>()) {
                    // With an estimate the block shows two dots (percentage, speed, time left),
                    // without one only the dot between percentage and speed.
                    EXPECT_EQ(shownTexts(*block).count(QStringLiteral("\u00B7")),
                              c.inputs.progress->estimatedTimeRemaining ? 2 : 1);
                }
                for (const QString& text : c.texts) {
                    EXPECT_TRUE(shown.contains(text)) << text.toStdString();
                }
                auto& card = static_cast<DestinationCard&>(piece);
                EXPECT_EQ(accessibleText(&card, QAccessible::Name), card.content().accessibleLabel);
                EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->childCount(), 0);
            });
    }
}

// For all 36 ordered pairs, a case to itself included, setContent on a card built for from must
// give the same shown texts, accessible label and height at 340 as a card built fresh for to.
TEST_F(StatusViewsTest, ACardTakesNewContentInPlaceAndShowsWhatANewCardWould) {
    const auto cases = cardCases();
    for (const CardCase& from : cases) {
        for (const CardCase& to : cases) {
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            Page changed(new DestinationCard(from.inputs, now), 340);
            Page fresh(new DestinationCard(to.inputs, now), 340);
            layOut(changed);
            auto& card = *changed.findChild<DestinationCard*>();
            // Taken before the change, to check that a card running both before and after keeps
            // the same lower-part widget.
            QWidget* lower = card.lowerPart();
            card.setContent(destinationCardContent(to.inputs, now));
            layOut(changed);
            layOut(fresh);
            QStringList shown = shownTexts(changed);
            QStringList expected = shownTexts(fresh);
            // Both lists are sorted, since only which texts are shown is compared, not their order
            // among the children.
            shown.sort();
            expected.sort();
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(accessibleText(&card, QAccessible::Name),
                      destinationCardContent(to.inputs, now).accessibleLabel);
            // A widget whose height depends on its width is measured at the page width of 340; any
            // other by its size hint.
            const auto heightAt = [](const QWidget& piece) {
                return piece.hasHeightForWidth() ? piece.heightForWidth(340)
                                                 : piece.sizeHint().height();
            };
            EXPECT_EQ(heightAt(card), heightAt(*fresh.findChild<DestinationCard*>()));
            if (from.inputs.isRunning && to.inputs.isRunning) {
                EXPECT_EQ(card.lowerPart(), lower) << "a progress report makes no new widget";
            }
        }
    }
}

// Starts from the first case at 42% and moves it to 57% at 30 MB/s; the card must keep exactly the
// same child widgets.
TEST_F(StatusViewsTest, AProgressReportChangesTheBarAndWordsOfTheSameBlock) {
    DestinationCardInputs inputs = cardCases()[0].inputs;
    Page page(new DestinationCard(inputs, now), 340);
    layOut(page);
    auto& card = *page.findChild<DestinationCard*>();
    auto* bar = card.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    const auto widgets = card.findChildren<QWidget*>();
    inputs.progress->fractionComplete = 0.57;
    inputs.progress->throughput = 30'000'000;
    card.setContent(destinationCardContent(inputs, now));
    EXPECT_EQ(card.findChildren<QWidget*>(), widgets);
    // The bar counts in thousandths: 0.57 reads 570, as 0.42 reads 420 below.
    EXPECT_EQ(bar->value(), 570);
    const QString shown = shownTexts(page).join(QStringLiteral("\n"));
    EXPECT_TRUE(shown.contains(QStringLiteral("57%")));
    EXPECT_TRUE(shown.contains(QStringLiteral("30 MB/s")));
    // The new percentage is told a moment later, once for all reports of that moment.
    EXPECT_TRUE(accessibleText(&card, QAccessible::Name).contains(QStringLiteral("42% complete")));
    EXPECT_TRUE(test::waitFor([&] {
        return accessibleText(&card, QAccessible::Name).contains(QStringLiteral("57% complete"));
    }));
    // The parts of the card are no elements of their own: what they change is not told.
    EXPECT_TRUE(isInsideOneElement(bar));
    EXPECT_FALSE(isInsideOneElement(&card));
}

// The third case is used because its kind label text is found once; the label and chip are found
// under light, then checked after switching to dark and back, so the same widgets must follow the
// appearance.
TEST_F(StatusViewsTest, TextsAndTintsFollowTheAppearanceWithoutBeingRebuilt) {
    useAppearance(Appearance::light);
    Page page(new DestinationCard(cardCases()[2].inputs, now), 340);
    layOut(page);
    KitLabel* kind = nullptr;
    for (KitLabel* label : page.findChildren<KitLabel*>()) {
        if (label->text() == QStringLiteral("Backblaze B2")) {
            kind = label;
        }
    }
    ASSERT_NE(kind, nullptr);
    auto* chip = page.findChild<StatusChip*>();
    const QPoint chipInside(6, chip->height() / 2); // inside the capsule, before the symbol
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        useAppearance(appearance);
        EXPECT_EQ(kind->palette().color(QPalette::WindowText),
                  foregroundColour(kind->parentWidget()->palette(), Foreground::secondary));
        // The chip's fill is the failed tint at 12 % over what lies behind it; grabbed alone,
        // that is the window colour.
        const QColor fill = pixelAt(*chip, chipInside);
        const QColor tint = stowlark::tint(HealthState::failed).resolved(appearance);
        const QColor behind = chip->palette().color(QPalette::Window);
        // 0.88 and 0.12 are that blend per channel, with 3 levels allowed for rounding; only red
        // and green are compared.
        EXPECT_NEAR(fill.red(), behind.red() * 0.88 + tint.red() * 0.12, 3);
        EXPECT_NEAR(fill.green(), behind.green() * 0.88 + tint.green() * 0.12, 3);
    }
}

// Built with no page or layout; the block that parents the bar carries the backup as its name and
// the percentage as its accessible value.
TEST_F(StatusViewsTest, ProgressBlockIsReadAsTheBackupWithItsPercentageAsValue) {
    const CardCase c = cardCases().front();
    DestinationCard card(c.inputs, now);
    auto* bar = card.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 420);
    QWidget* block = bar->parentWidget();
    EXPECT_EQ(accessibleText(block, QAccessible::Name), QStringLiteral("Backing up Home disk"));
    EXPECT_EQ(accessibleText(block, QAccessible::Value), QStringLiteral("42% complete"));
}

// Empty content hides the row, so in a column with no margins or spacing the column is exactly as
// tall as the label above it.
TEST_F(StatusViewsTest, ActivityRowWithNothingToShowTakesNoSpace) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* above = new QLabel(QStringLiteral("Above"));
    layout->addWidget(above);
    auto* row = new DestinationActivityRow(ActivityRowContent{});
    layout->addWidget(row);
    Page page(column, 200);
    layOut(page);
    EXPECT_FALSE(row->isVisibleTo(&page));
    EXPECT_EQ(column->height(), above->height());
}

// An outcome 90 minutes old is shown as "1 hr. ago", and the row is read as the verdict prefix
// followed by the sentence.
TEST_F(StatusViewsTest, ActivityRowIsReadAsOneElement) {
    render(
        QStringLiteral("activity-row-passed"), 320,
        [] {
            return new DestinationActivityRow(activityRowContent(
                std::nullopt,
                ActivityOutcome{"Checked the vault — every file it refers to is present.",
                                RunVerdict::passed, now - 90min},
                now, std::nullopt));
        },
        [](QWidget& row, Appearance) {
            EXPECT_EQ(
                accessibleText(&row, QAccessible::Name),
                QStringLiteral("Passed: Checked the vault — every file it refers to is present."));
            EXPECT_TRUE(shownTexts(row).contains(QStringLiteral("1 hr. ago")));
        });
}

// The suggestion becomes the accessible description; a finding without one builds a single label
// and has an empty description.
TEST_F(StatusViewsTest, FindingRowCarriesItsSuggestionAsHint) {
    const HealthFinding finding{HealthFinding::Kind::verificationOverdue, HealthState::attention,
                                "“Home disk” has not been checked for 40 days.",
                                "Run a check now, or leave it to the next scheduled one."};
    render(
        QStringLiteral("finding-row"), 340, [&finding] { return new FindingRow(finding); },
        [](QWidget& row, Appearance) {
            EXPECT_EQ(accessibleText(&row, QAccessible::Name),
                      QStringLiteral("Attention: “Home disk” has not been checked for 40 days."));
            EXPECT_EQ(accessibleText(&row, QAccessible::Description),
                      QStringLiteral("Run a check now, or leave it to the next scheduled one."));
        });
    const FindingRow bare(HealthFinding{HealthFinding::Kind::paused, HealthState::attention,
                                        "Backups of “Home disk” are paused.", ""});
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(accessibleText(const_cast<FindingRow*>(&bare), QAccessible::Description), QString());
}

// One titled badge per HealthState, then an untitled failed badge: five badges in all means four
// states, with at risk third, and the untitled badge must be narrower than the titled one before
// it.
TEST_F(StatusViewsTest, HealthBadgeIsReadAsItsStatusWithOrWithoutItsName) {
    render(
        QStringLiteral("health-badges"), 200,
        [] {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            for (HealthState state : allCases<HealthState>()) {
                layout->addWidget(new HealthBadge(state, true));
            }
            layout->addWidget(new HealthBadge(HealthState::failed, false));
            return column;
        },
        [](QWidget& column, Appearance) {
            const QList<HealthBadge*> badges = column.findChildren<HealthBadge*>();
            ASSERT_EQ(badges.size(), 5);
            EXPECT_EQ(accessibleText(badges[2], QAccessible::Name),
                      QStringLiteral("Status: At risk"));
            EXPECT_EQ(accessibleText(badges[4], QAccessible::Name),
                      QStringLiteral("Status: Failed"));
            EXPECT_LT(badges[4]->width(), badges[3]->width());
        });
}

// Return is a window-wide shortcut that runs the action: activating it once raises runs by exactly
// one. The first child widget is held to at most 420 wide inside a 520-wide page.
TEST_F(StatusViewsTest, EmptyStateButtonIsTheDefaultActionOfTheWindow) {
    int runs = 0;
    render(
        QStringLiteral("empty-state"), 520,
        [&runs] {
            return new EmptyStateView(
                QStringLiteral("lock.doc"), QStringLiteral("Nowhere to keep your backup yet"),
                QStringLiteral("This is where the encrypted copies go — an external disk, a "
                               "folder on another drive, or cloud storage. It is not a folder "
                               "to be backed up, and it should not sit inside one."),
                QStringLiteral("Choose where backups are kept"), [&runs] { ++runs; });
        },
        [&runs](QWidget& piece, Appearance) {
            auto& view = static_cast<EmptyStateView&>(piece);
            ASSERT_NE(view.actionButton(), nullptr);
            EXPECT_LE(view.findChild<QWidget*>()->width(), 420);
            QShortcut* returnKey = nullptr;
            for (QShortcut* shortcut : view.findChildren<QShortcut*>()) {
                if (shortcut->key() == QKeySequence(Qt::Key_Return)) {
                    returnKey = shortcut;
                }
            }
            ASSERT_NE(returnKey, nullptr);
            EXPECT_EQ(returnKey->context(), Qt::WindowShortcut);
            const int before = runs;
            emit returnKey->activated();
            EXPECT_EQ(runs, before + 1);
        });
}

// A button needs both a title and an action: noAction has a title but no callback, noTitle a
// callback but no title, so neither gets a button, and noAction registers no Return shortcut.
TEST_F(StatusViewsTest, EmptyStateShowsNoButtonWithoutBothTitleAndAction) {
    const EmptyStateView noAction(QStringLiteral("clock.arrow.circlepath"),
                                  QStringLiteral("Nothing to restore yet"),
                                  QStringLiteral("Once a backup has run, every version of your "
                                                 "files is here."),
                                  QStringLiteral("Back up"));
    const EmptyStateView noTitle(QStringLiteral("clock.arrow.circlepath"),
                                 QStringLiteral("Nothing to restore yet"), QStringLiteral("…"),
                                 std::nullopt, [] {});
    EXPECT_EQ(noAction.actionButton(), nullptr);
    EXPECT_EQ(noTitle.actionButton(), nullptr);
    EXPECT_TRUE(noAction.findChildren<QShortcut*>().isEmpty());

    render(
        QStringLiteral("empty-state-no-action"), 520,
        [] {
            return new EmptyStateView(QStringLiteral("clock.arrow.circlepath"),
                                      QStringLiteral("Nothing to restore yet"),
                                      QStringLiteral("Once a backup has run, every version of "
                                                     "your files is here."));
        },
        [](QWidget& view, Appearance) {
            // Without a button the view is read by its title and still exposes accessible
            // children.
            EXPECT_EQ(accessibleText(&view, QAccessible::Name),
                      QStringLiteral("Nothing to restore yet"));
            EXPECT_GT(QAccessible::queryAccessibleInterface(&view)->childCount(), 0);
        });
}

} // namespace
} // namespace stowlark
