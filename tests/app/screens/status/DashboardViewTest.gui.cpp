#include "app/screens/status/DashboardView.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationCard.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/status/FlowStrip.hpp"
#include "app/screens/status/RecentActivitySection.hpp"
#include "app/screens/status/StatusHero.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

class DashboardViewTest : public test::ModelFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    std::vector<Tab> opened_;

    void TearDown() override { QApplication::setPalette(test::lightPalette()); }

    SectionBinding binding() {
        return {[] { return Tab::dashboard; }, [this](Tab tab) { opened_.push_back(tab); }};
    }

    /// destinations configures the first count of five destinations with a week of daily
    /// backups each; the fourth's last backup failed, the fifth never ran. A folder set backs
    /// up into them, on request only, unless they are kept for restoring.
    std::vector<Repository> destinations(std::size_t count, bool backedUpInto = true) {
        const char* names[] = {"Home disk", "Office", "Photos", "Old disk", "Travel drive"};
        std::vector<Repository> repositories;
        for (std::size_t index = 0; index < count; ++index) {
            std::filesystem::create_directories(folder / names[index]);
            repositories.push_back(folderDestination(names[index], folder / names[index]));
            // Added long ago, so that one never backed up has failed rather than waits.
            repositories.back().createdAt = start - std::chrono::hours(24 * 30);
        }
        std::vector<RepositoryID> ids;
        for (const auto& repository : repositories) {
            ids.push_back(repository.id);
        }
        configure(repositories,
                  backedUpInto ? std::vector{sourceSet("Documents", ids, BackupSchedule::manual())}
                               : std::vector<SourceSet>{});
        HistoryStore history(support / "history.sqlite");
        for (std::size_t index = 0; index < std::min<std::size_t>(count, 4); ++index) {
            for (int daysAgo = 6; daysAgo >= 0; --daysAgo) {
                const Date finished = start - std::chrono::hours(24 * daysAgo) -
                                      std::chrono::minutes(10 * (1 + static_cast<int>(index)));
                const bool failed = index == 3 && daysAgo == 0;
                auto run = HistoryBuilder::run(repositories[index].id, RunKind::backup,
                                               failed ? RunOutcome::failed : RunOutcome::succeeded,
                                               finished - 5min, finished);
                run.filesNew = 3;
                run.bytesAdded = 2'000'000;
                history.record(run);
            }
            history.record(
                HistoryBuilder::check(repositories[index].id, RunKind::structureCheck, start - 2h));
            history.record(HistoryBuilder::drill(repositories[index].id, start - 3h));
        }
        return repositories;
    }

    /// showsLatest waits until the dashboard shows all of the state the model published last,
    /// which it shows part by part over a few turns of the event loop, and says whether it does.
    static bool showsLatest(DashboardView& view) {
        QSignalSpy shown(&view, &DashboardView::readingShown);
        return view.showsLatest() || shown.wait(60'000);
    }

    /// screenshot writes the dashboard at the window size the Parts draw it at.
    void screenshot(AppModel& model, const std::string& name) {
        EXPECT_TRUE(test::writeScreenshots("status-dashboard-" + name, [&] {
            auto* view = new DashboardView(model, binding());
            view->resize(940, 660);
            // The cards' heights follow their width: let the layout settle before the picture.
            view->show();
            for (int pass = 0; pass < 3; ++pass) {
                QApplication::processEvents();
            }
            // The model may have published meanwhile (a restore drill due at start).
            EXPECT_TRUE(showsLatest(*view));
            return view;
        }));
    }
};

TEST_F(DashboardViewTest, WithoutDestinationsOnlyTheHeroStripAndRecentActivityShow) {
    const auto model = makeModel();
    screenshot(*model, "empty");
    DashboardView view(*model, binding());
    view.resize(940, 660);
    view.show();
    ASSERT_TRUE(showsLatest(view));
    EXPECT_FALSE(view.attentionSection()->isVisibleTo(&view));
    EXPECT_FALSE(view.destinationsSection()->isVisibleTo(&view));
    EXPECT_FALSE(view.backUpNowButton()->isEnabled());
    EXPECT_EQ(view.backUpNowButton()->toolTip(),
              QStringLiteral("Start a backup of every destination now"));
    auto* shortcut = view.findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_B));
    auto* recent = view.findChild<RecentActivitySection*>();
    ASSERT_NE(recent, nullptr);
    EXPECT_THAT(test::shownTexts(*recent), testing::Contains(QStringLiteral(
                                               "Nothing yet. The first backup will appear here.")));
    recent->header()->actionButton()->click();
    view.findChild<FlowStrip*>()->stepButton(Tab::health)->click();
    EXPECT_THAT(opened_, testing::ElementsAre(Tab::log, Tab::health));
}

TEST_F(DashboardViewTest, CardsFillAsManyColumnsAsFitAndManageOpensTheDestinations) {
    for (const std::size_t count : {1U, 2U, 5U}) {
        SCOPED_TRACE(count);
        test::TemporaryFolder fresh;
        support = fresh / "support";
        const auto repositories = destinations(count);
        for (const auto& each : repositories) {
            credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
        }
        const auto model = makeModel();
        screenshot(*model, std::to_string(count));

        DashboardView view(*model, binding());
        view.resize(940, 660);
        view.show();
        ASSERT_TRUE(showsLatest(view));
        QApplication::processEvents();
        EXPECT_TRUE(view.backUpNowButton()->isEnabled());
        ASSERT_TRUE(view.destinationsSection()->isVisibleTo(&view));
        const auto& cards = view.grid()->cards();
        ASSERT_EQ(cards.size(), count);
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(cards[index]->content().name,
                      QString::fromStdString(repositories[index].name));
            EXPECT_EQ(cards[index]->objectName(),
                      QString::fromStdString(repositories[index].id.description()));
        }
        // 940 less the page's margins and the scroll bar leaves room for two cards of 320.
        EXPECT_EQ(view.grid()->columns(), 2) << view.grid()->width() << " of " << view.width();
        if (count >= 2) {
            EXPECT_EQ(cards[0]->y(), cards[1]->y());
            EXPECT_GT(cards[1]->x(), cards[0]->x() + 320);
        }
        if (count == 5) {
            EXPECT_GT(cards[2]->y(), cards[0]->y());
            EXPECT_TRUE(view.attentionSection()->isVisibleTo(&view))
                << "the failed and never-run destinations need attention";
            const auto rows = view.attentionSection()->findChildren<FindingRow*>();
            EXPECT_GE(rows.size(), 1);
            EXPECT_LE(rows.size(), 5);
            EXPECT_EQ(rows.front()->content().severity, HealthState::failed);
        }

        view.resize(1200, 660);
        QApplication::processEvents();
        EXPECT_EQ(view.grid()->columns(), 3);
        view.resize(600, 660);
        QApplication::processEvents();
        EXPECT_EQ(view.grid()->columns(), 1);

        opened_.clear();
        view.destinationsSection()->findChild<SectionHeader*>()->actionButton()->click();
        EXPECT_THAT(opened_, testing::ElementsAre(Tab::destinations));
    }
}

// A backup that trying again cannot mend: the dashboard says why and what to do, not that
// Stowlark will try again.
TEST_F(DashboardViewTest, ABackupFailureRetryingCannotMendShowsItsSentenceAndFix) {
    const auto repositories = destinations(1);
    const auto wrong = StowlarkError::wrongPassword("/backups");
    {
        HistoryStore history(support / "history.sqlite");
        auto run = HistoryBuilder::run(repositories[0].id, RunKind::backup, RunOutcome::failed,
                                       start - 2min, start - 1min);
        run.errorCode = std::string(wrong.code());
        run.errorDetail = wrong.plainEnglishMessage() + " [wrongPassword(repository: /backups)]";
        history.record(run);
    }
    const auto model = makeModel();
    screenshot(*model, "wrong-password");
    DashboardView view(*model, binding());
    view.resize(940, 660);
    view.show();
    ASSERT_TRUE(showsLatest(view));

    const auto rows = view.attentionSection()->findChildren<FindingRow*>();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->content().message,
              QStringLiteral("The last backup to “Home disk” failed. The saved password does not "
                             "open this backup destination."));
    EXPECT_EQ(rows.front()->content().suggestion,
              std::optional(QString::fromStdString(wrong.suggestedFix())));
    for (const auto& shown : test::shownTexts(view)) {
        EXPECT_FALSE(shown.contains(QStringLiteral("try again on schedule")))
            << shown.toStdString();
    }
}

TEST_F(DashboardViewTest, BackUpNowAsksTheModelOnceForEveryDestination) {
    destinations(3, false);
    const auto model = makeModel();
    DashboardView view(*model, binding());
    // No source set lists these destinations, so the model says so once for each it was asked
    // to back up, and starts nothing.
    const auto asked = [&] { return logMessages(*model, "sources").size(); };
    view.backUpNowButton()->click();
    EXPECT_EQ(asked(), 3U);
    emit view.findChild<QShortcut*>()->activated();
    EXPECT_EQ(asked(), 6U);
}

TEST_F(DashboardViewTest, RecentActivityGroupsTheNewestRunsAndNamesTheirDestinations) {
    destinations(2);
    // No deep check falls due while the view is built: its record, of a repository these
    // folders do not hold, would come first.
    RepositoryStore(support / "repositories.json").mutate([](RepositoryConfiguration& saved) {
        for (Repository& repository : saved.repositories) {
            repository.readDataCheckIntervalDays = 60;
        }
    });
    const auto model = makeModel();
    DashboardView view(*model, binding());
    view.resize(940, 660);
    view.show();
    ASSERT_TRUE(showsLatest(view));
    auto* recent = view.findChild<RecentActivitySection*>();
    const auto rows = recent->card()->findChildren<ActivityRow*>();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(test::accessibleText(rows.front()).toStdString(),
              std::string("Home disk. Backup Jan 15, 2027. 3 new and 2 changed files, 2 MB "
                          "added."));
    EXPECT_THAT(test::shownTexts(*recent->card()),
                testing::IsSupersetOf({QStringLiteral("Today"), QStringLiteral("Yesterday"),
                                       QStringLiteral("Jan 13, 2027"), QStringLiteral("Office"),
                                       QStringLiteral("10 min. ago")}));
}

// What a refresh changes is shown in the parts already drawn, over a few turns of the event loop:
// the dashboard then reads, says and looks as one made afresh over the same reading, also where
// the model published again while it was showing the last. The status card stays the element a
// screen reader already knows, the month added at the first reading, and so do the recent runs
// while their days hold as many runs as drawn.
TEST_F(DashboardViewTest, ARefreshShowsInPlaceWhatAFreshDashboardShows) {
    const auto repositories = destinations(5);
    // Made before the model has read the history, as at the application's start.
    const auto model = std::make_unique<AppModel>(notifier, options());
    DashboardView view(*model, binding());
    view.resize(940, 660);
    view.show();
    ASSERT_TRUE(showsLatest(view));
    auto* hero = view.findChild<StatusHero*>();
    auto* recent = view.findChild<RecentActivitySection*>();
    const QPointer<Card> heroCard = hero->card();

    struct Run {
        std::size_t destination;
        RunOutcome outcome;
        std::chrono::minutes after;
    };
    struct Step {
        const char* name;
        /// runs end one after the other, each published while the last is being shown; none
        /// for the history's first reading.
        std::vector<Run> runs;
        bool sameDays;
    };
    const Step steps[] = {
        {"the history's first reading", {}, false},
        {"a backup fails: the verdict, a figure and the runs of three days change",
         {{0, RunOutcome::failed, 2min}},
         false},
        {"it succeeds again: yesterday's last run leaves the list",
         {{0, RunOutcome::succeeded, 4min}},
         false},
        {"another destination's backup succeeds: today's runs move down a row",
         {{2, RunOutcome::succeeded, 6min}},
         true},
        {"and fails", {{1, RunOutcome::failed, 8min}}, true},
        {"the last and the first destination's backups end one after the other",
         {{4, RunOutcome::succeeded, 10min}, {0, RunOutcome::failed, 11min}},
         false},
    };
    const auto readOut = [](QWidget& root) {
        QStringList texts = test::shownTexts(root);
        for (QWidget* widget : root.findChildren<QWidget*>()) {
            if (widget->isVisibleTo(&root)) {
                texts << widget->objectName() + QStringLiteral(": ") + test::accessibleText(widget);
            }
        }
        return texts;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QPointer<Card> recentCard = recent->card();
        // Each run after the first is recorded and refreshed as the model publishes the last.
        std::size_t next = 0;
        const auto endNextRun = [&] {
            const Run& run = step.runs[next++];
            const Date finished = start + run.after;
            model->history().record(HistoryBuilder::run(repositories[run.destination].id,
                                                        RunKind::backup, run.outcome,
                                                        finished - 1min, finished));
            clock->set(finished);
            model->refresh();
        };
        const auto following = QObject::connect(model.get(), &AppModel::stateChanged, &view, [&] {
            if (next > 0 && next < step.runs.size()) {
                endNextRun();
            }
        });
        if (step.runs.empty()) {
            ASSERT_TRUE(test::waitForHistoryRead(*model));
        } else {
            endNextRun();
        }
        ASSERT_TRUE(test::waitFor([&] { return next == step.runs.size(); }));
        ASSERT_TRUE(test::waitForRefresh(*model));
        QObject::disconnect(following);
        ASSERT_TRUE(showsLatest(view));

        // Made afresh, the cards' heights follow their width: its layout settles as the
        // screenshots' does.
        DashboardView fresh(*model, binding());
        fresh.resize(940, 660);
        fresh.show();
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
        }
        // The model may publish meanwhile (a restore drill falls due): both show its last.
        ASSERT_TRUE(test::waitFor([&] { return view.showsLatest() && fresh.showsLatest(); }));
        EXPECT_EQ(readOut(view), readOut(fresh));
        EXPECT_EQ(view.grab().toImage(), fresh.grab().toImage());
        // What the window put on screen part by part, each painted over the last, is what it
        // draws whole: nothing that moved or grew left pixels of its last place behind.
        QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
        EXPECT_EQ(
            view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32),
            view.grab().toImage().convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(hero->card(), heroCard.data());
        if (step.sameDays) {
            EXPECT_EQ(recent->card(), recentCard.data());
        }
    }
}
} // namespace
} // namespace stowlark
