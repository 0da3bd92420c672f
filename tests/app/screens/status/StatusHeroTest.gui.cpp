/*
 * Renders the status card over a model fixture and checks its header, badge, metric tiles, month
 * timeline and full disk access callout against the model behind them. threeDestinations writes
 * configuration, secrets and a history database that makeModel then reads, so it is called before
 * makeModel. One test builds the card hidden, piece by piece through prepare, reveals it through
 * showState, and requires it to match a card built in one go, pixel for pixel. Both light and dark
 * appearances are checked, and TearDown puts the light palette back.
 */
#include "app/screens/status/StatusHero.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/MetricTile.hpp"
#include "app/screens/status/TimelineBars.hpp"
#include "app/screens/status/TimelineStrip.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QLabel>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;
using test::Page;

class StatusHeroTest : public test::ModelFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};

    // Restores the light palette, since one test switches appearance and would otherwise leave
    // dark colours for the next.
    void TearDown() override { QApplication::setPalette(test::lightPalette()); }

    /// threeDestinations: two proven destinations backed up daily for a fortnight, and one
    /// whose only backup failed weeks ago.
    std::vector<Repository> threeDestinations() {
        // Each destination is a folder under the fixture's directory, created on disk before
        // configuring.
        std::vector<Repository> destinations{folderDestination("Home disk", folder / "home"),
                                             folderDestination("Office", folder / "office"),
                                             folderDestination("Old disk", folder / "old")};
        for (const char* name : {"home", "office", "old"}) {
            std::filesystem::create_directories(folder / name);
        }
        // One manually scheduled source set backs up to all three destinations.
        configure(
            destinations,
            {sourceSet("Documents", {destinations[0].id, destinations[1].id, destinations[2].id},
                       BackupSchedule::manual())});
        for (const auto& each : destinations) {
            // Every destination gets a repository password in the fixture's credential store.
            credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
        }
        HistoryStore history(support / "history.sqlite");
        // Covers fourteen days, 13 back to 0, each with a successful backup of the first two
        // destinations finishing a minute before start. Today's run is why the last backup reads 1
        // min. ago, and the run of days is why the streak reads 14 days.
        for (int daysAgo = 13; daysAgo >= 0; --daysAgo) {
            const Date finished = start - std::chrono::hours(24 * daysAgo) - 1min;
            for (std::size_t index = 0; index < 2; ++index) {
                auto run = HistoryBuilder::run(destinations[index].id, RunKind::backup,
                                               RunOutcome::succeeded, finished - 5min, finished);
                // Added bytes vary by day between 1 and 5 million, while every run processed
                // 40,000,000,000 bytes, matching the 40 GB the Protected tile is expected to read.
                run.bytesAdded = 1'000'000 * (1 + daysAgo % 5);
                run.bytesProcessed = 40'000'000'000;
                history.record(run);
            }
        }
        // The third destination's only run failed forty days before start. It is never counted
        // well, and the overall state stays below healthy.
        const Date longAgo = start - std::chrono::hours(24 * 40);
        history.record(HistoryBuilder::run(destinations[2].id, RunKind::backup, RunOutcome::failed,
                                           longAgo - 5min, longAgo));
        // Structure and data checks an hour before start, and a drill three hours before, are
        // recorded for the first two destinations only.
        for (std::size_t index = 0; index < 2; ++index) {
            for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
                history.record(HistoryBuilder::check(destinations[index].id, kind, start - 1h));
            }
            history.record(HistoryBuilder::drill(destinations[index].id, start - 3h));
        }
        return destinations;
    }

    // Reads each metric tile's accessible text, title and value joined by a colon, from the hero's
    // card.
    static QStringList metricLabels(StatusHero& hero) {
        QStringList labels;
        for (auto* tile : hero.card()->findChildren<MetricTile*>()) {
            labels << test::accessibleText(tile);
        }
        return labels;
    }
};

TEST_F(StatusHeroTest, WithNothingSetUpTheFiguresSayNeverAndNoneOverAnEmptyMonth) {
    const auto model = makeModel();
    test::screenshotPage("status-hero-empty", 908,
                         [&] { return new StatusHero(*model, clock, {}); });
    auto* hero = new StatusHero(*model, clock, {});
    Page page(hero, 908);
    page.layOut();
    EXPECT_EQ(test::accessibleText(hero->findChild<QWidget*>(QStringLiteral("statusHeader"))),
              QStringLiteral("Overall status: Attention. No destination set up yet."));
    EXPECT_THAT(metricLabels(*hero),
                testing::ElementsAre("Last backup: Never", "Protected: —", "Backup streak: None",
                                     "Destinations: None"));
    // The model lays out its 30 days from its first refresh on, empty as they are.
    auto* strip = hero->findChild<TimelineStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(test::accessibleText(strip->bars()),
              QStringLiteral("Last 30 days. No backups in the last 30 days."));
    // With the model's default access state, no callout link is made.
    EXPECT_EQ(hero->findChild<LinkButton*>(), nullptr);
}

TEST_F(StatusHeroTest, ThreeDestinationsShowTheWorstStateTheirFiguresAndTheirMonth) {
    threeDestinations();
    const auto model = makeModel();
    // The state name is taken from the model rather than spelled out, so the test holds whichever
    // non-healthy state the model reaches.
    const QString stateName = QString::fromUtf8(displayName(model->overallState()).data());
    ASSERT_NE(model->overallState(), HealthState::healthy);
    test::screenshotPage("status-hero-three-destinations", 908,
                         [&] { return new StatusHero(*model, clock, {}); });
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        test::useAppearance(appearance);
        auto* hero = new StatusHero(*model, clock, {});
        Page page(hero, 908);
        page.layOut();
        EXPECT_EQ(hero->card()->padding(), 22);
        EXPECT_EQ(test::accessibleText(hero->findChild<QWidget*>(QStringLiteral("statusHeader"))),
                  QStringLiteral("Overall status: ") + stateName + QStringLiteral(". ") +
                      QString::fromStdString(model->statusHeadline()));
        auto* badge = hero->findChild<QWidget*>(QStringLiteral("stateBadge"));
        ASSERT_NE(badge, nullptr);
        // The badge is hidden from assistive technology; the header's accessible text already
        // carries the state name.
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(badge)->state().invisible);
        // The badge's disc is the failed colour, faint, over the card.
        EXPECT_NE(test::pixelAt(*badge, QPointF(6, 26)),
                  Palette::cardBackground().resolved(appearance));
        EXPECT_THAT(metricLabels(*hero),
                    testing::ElementsAre("Last backup: 1 min. ago", "Protected: 40 GB",
                                         "Backup streak: 14 days", "Destinations: 2 of 3 well"));
        auto* strip = hero->findChild<TimelineStrip*>();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->bars()->height(), 52);
        // Index 29 is the last of the 30 day tracks.
        EXPECT_DOUBLE_EQ(strip->bars()->trackRect(29).width(), 12);
        ASSERT_NE(strip->caption(), nullptr);
        EXPECT_EQ(strip->caption()->text(),
                  QString::fromStdString(model->state().timeline.summary()));
        QStringList texts;
        for (auto* label : hero->findChildren<QLabel*>()) {
            texts << label->text();
            // Every label must fit its box. A wrapped label needs no more height at its width than
            // it has, and any other needs no more width than its text advance.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << label->text().toStdString();
            } else {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << label->text().toStdString();
            }
        }
        EXPECT_THAT(texts, testing::IsSupersetOf({stateName, QStringLiteral("LAST 30 DAYS")}));
    }
}

// The Dashboard makes the card out of sight, then its month, and shows them on turns of their
// own: shown, each is in its place, as in a card made whole.
TEST_F(StatusHeroTest, MadeAheadOutOfSightTheCardAndThenItsMonthShowInTheirPlaces) {
    threeDestinations();
    const auto model = makeModel();
    auto* hero = new StatusHero(*model, clock, {}, StatusHero::Follows::owner);
    hero->hide();
    Page page(hero, 908);
    page.layOut();
    // Each prepare call builds one more piece, first the card and then the month, and returns
    // false once nothing is left to build. The page is laid out first, so both pieces are built at
    // the width they will show at.
    ASSERT_TRUE(hero->prepare());
    ASSERT_NE(hero->card(), nullptr);
    ASSERT_TRUE(hero->prepare());
    EXPECT_FALSE(hero->prepare());
    auto* month = hero->findChild<TimelineStrip*>();
    ASSERT_NE(month, nullptr);
    // Each made at the width it shows at, so that showing it has nothing to lay out anew.
    const int monthWidth = month->width();

    // The first showState call returns false, and once the hero is shown only the card is visible.
    // The second call returns true and reveals the month.
    EXPECT_FALSE(hero->showState(true));
    hero->show();
    page.layOut();
    EXPECT_TRUE(hero->card()->isVisible());
    EXPECT_FALSE(month->isVisible());

    EXPECT_TRUE(hero->showState());
    page.layOut();
    EXPECT_TRUE(month->isVisible());
    EXPECT_EQ(month->width(), monthWidth);
    // A hero built in one go at the same width must give the same size and the same pixels as the
    // staged one.
    auto* whole = new StatusHero(*model, clock, {});
    Page wholePage(whole, 908);
    wholePage.layOut();
    EXPECT_EQ(page.size(), wholePage.size());
    EXPECT_EQ(page.grab().toImage(), wholePage.grab().toImage());
}

TEST_F(StatusHeroTest, TheCardFollowsTheModelAndTheCalloutOpensTheSources) {
    auto options = this->options();
    // The sandbox reports denied access, and the model state must already carry it before the hero
    // is built.
    options.sandbox = sandboxAnswering(FullDiskAccess::Status::denied);
    AppModel model(notifier, options);
    ASSERT_EQ(model.state().fullDiskAccess, FullDiskAccess::Status::denied);
    int opened = 0;
    test::screenshotPage("status-hero-access-callout", 908,
                         [&] { return new StatusHero(model, clock, {}); });
    // The callout invokes the callback passed in; the counter proves that one click calls it once.
    auto* hero = new StatusHero(model, clock, [&opened] { ++opened; });
    Page page(hero, 908);
    page.layOut();
    auto* callout = hero->findChild<LinkButton*>(QStringLiteral("fullDiskAccessCallout"));
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(callout->text(),
              QStringLiteral("Some folders cannot be read — grant access to your files"));
    EXPECT_EQ(test::accessibleText(callout),
              QStringLiteral("Some folders cannot be read. Grant access to your files."));
    callout->click();
    EXPECT_EQ(opened, 1);

    // Adding a destination after the card is up must reach the tiles. The new, unassessed
    // destination reads 0 of 1 well.
    const auto destination = folderDestination("Home disk", folder / "home");
    model.store().add(destination);
    ASSERT_EQ(model.addRepository(destination), std::nullopt);
    EXPECT_TRUE(test::waitFor(
        [&] { return metricLabels(*hero).contains(QStringLiteral("Destinations: 0 of 1 well")); }));
}

} // namespace
} // namespace stowlark
