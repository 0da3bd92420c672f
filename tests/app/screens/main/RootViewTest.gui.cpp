#include "app/screens/main/RootView.hpp"

#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/main/SidebarList.hpp"
#include "app/screens/onboarding/ExistingBackupSheet.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingView.hpp"
#include "app/screens/onboarding/OnboardingWelcome.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/HistoryStatements.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

namespace stowlark::test {
namespace {

/// PaintCounter calls painted at each paint of the widget.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, std::function<void()> painted) : painted_(std::move(painted)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_();
        }
        return false;
    }

private:
    std::function<void()> painted_;
};

class RootViewTest : public ModelFixture {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    /// modelWithThreeDestinations holds a healthy destination, one at risk since its last
    /// backup is old, and one added after the last refresh, not assessed yet.
    std::unique_ptr<AppModel> modelWithThreeDestinations() {
        const auto healthy = folderDestination("Healthy", folder / "healthy");
        const auto stale = folderDestination("Stale", folder / "stale");
        std::filesystem::create_directories(folder / "healthy");
        std::filesystem::create_directories(folder / "stale");
        configure({healthy, stale}, {sourceSet("Everything", {healthy.id, stale.id})});
        recordProvenAndStale(healthy.id, stale.id);
        auto model = makeModel();
        const auto unassessed = folderDestination("New", folder / "new");
        model->store().mutate([&](RepositoryConfiguration& configuration) {
            configuration.repositories.push_back(unassessed);
        });
        // An edit of the source sets republishes the lists without assessing anything.
        EXPECT_EQ(model->setSchedule(BackupSchedule::hourly(), SourceSetID::random()),
                  std::nullopt);
        EXPECT_EQ(model->state().repositories.size(), 3U);
        EXPECT_EQ(model->state().assessments.size(), 2U);
        EXPECT_EQ(model->state().assessments.at(healthy.id).state, HealthState::healthy);
        EXPECT_EQ(model->state().assessments.at(stale.id).state, HealthState::atRisk);
        return model;
    }

    /// discardLeftScreens deletes the screens left behind, as the event loop would.
    static void discardLeftScreens() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString accessibleName(QAccessibleInterface* interface) {
        return interface ? interface->text(QAccessible::Name) : QString();
    }

    static std::optional<Tab> highlighted(const RootView& view) {
        const auto selected = view.sidebar()->selectedItems();
        if (selected.isEmpty()) {
            return std::nullopt;
        }
        return tabFromRawValue(
            selected.front()->data(SidebarList::TabRole).toString().toStdString());
    }
};

TEST_F(RootViewTest, SidebarListsTheSectionsWithBadgesForDestinationsNeedingAttention) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    SidebarList* sidebar = view.sidebar();
    ASSERT_EQ(sidebar->count(), 6);
    EXPECT_EQ(accessibleName(QAccessible::queryAccessibleInterface(sidebar)),
              QStringLiteral("Sections"));
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("Dashboard"), QStringLiteral("1")},
        {QStringLiteral("What to back up"), {}},
        {QStringLiteral("Where it's kept"), QStringLiteral("1")},
        {QStringLiteral("Restore"), {}},
        {QStringLiteral("Proof"), {}},
        {QStringLiteral("Log"), {}},
    };
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < 6; ++row) {
        const auto& [title, badge] = expected[static_cast<std::size_t>(row)];
        SCOPED_TRACE(title.toStdString());
        QListWidgetItem* item = sidebar->item(row);
        EXPECT_EQ(item->text(), title);
        EXPECT_EQ(item->data(SidebarList::BadgeRole).toString(), badge);
        EXPECT_FALSE(item->icon().isNull());
        const QString label =
            badge.isEmpty() ? title : title + QStringLiteral(", 1 needing attention");
        EXPECT_EQ(item->data(Qt::AccessibleTextRole).toString(), label);
        EXPECT_EQ(accessibleName(list->child(row)), label);
    }
    // At start the dashboard is highlighted and shown.
    EXPECT_EQ(highlighted(view), Tab::dashboard);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("dashboard"));

    // The badges follow the model: a refresh assesses the new destination too.
    ASSERT_TRUE(test::refreshAndWait(*model));
    const int count = attentionCount(Tab::dashboard, model->state().assessments);
    EXPECT_EQ(model->state().assessments.size(), 3U);
    EXPECT_EQ(sidebar->item(0)->data(SidebarList::BadgeRole).toString(),
              count > 0 ? QString::number(count) : QString());
}

// The window is built with nothing of the history read on the GUI thread. Until the model has
// read it, the sections that tell what it holds say that it is being read, instead of telling
// of destinations never backed up; the others are shown at once. Once it is read, the section
// on show is built.
TEST_F(RootViewTest, TheHistorySectionsSayTheHistoryIsBeingReadUntilItIs) {
    configureProvenAndStale();
    const HistoryStatements statements;
    AppModel model(notifier, options());
    RootView view(model);
    EXPECT_TRUE(statements.readsOn(std::this_thread::get_id()).empty());

    const auto showsReading = [&] {
        return qobject_cast<EmptyStateView*>(view.screen()) != nullptr;
    };
    struct Case {
        Tab tab;
        bool waits;
    };
    const Case cases[] = {{Tab::sources, false}, {Tab::destinations, true}, {Tab::snapshots, false},
                          {Tab::health, true},   {Tab::log, false},         {Tab::dashboard, true}};
    ASSERT_TRUE(showsReading());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tab)));
        view.select(c.tab);
        EXPECT_EQ(view.screen()->objectName().toStdString(), rawValue(c.tab));
        EXPECT_EQ(showsReading(), c.waits && !model.state().historyRead);
    }
    const auto* reading = qobject_cast<EmptyStateView*>(view.screen());
    if (reading != nullptr) {
        QStringList texts;
        for (const auto* widget : reading->findChildren<QWidget*>()) {
            texts << widget->property("text").toString();
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("Reading the backup history…")))
            << texts.join(QLatin1Char('|')).toStdString();
    }

    ASSERT_TRUE(waitForRefresh(model));
    discardLeftScreens();
    EXPECT_FALSE(showsReading());
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("dashboard"));
}

// A history read before the window's first paint waits in the event queue; the window paints
// its frame and the placeholder before it makes the Dashboard from that history.
TEST_F(RootViewTest, AShownWindowPaintsThatTheHistoryIsReadBeforeTheSectionMadeFromIt) {
    configureProvenAndStale();
    AppModel model(notifier, options());
    RootView view(model);
    view.resize(900, 600);
    QPointer<QWidget> placeholder = view.screen();
    ASSERT_NE(qobject_cast<EmptyStateView*>(placeholder.data()), nullptr);
    // The read ends on its thread; its result waits in the event queue, which nothing pumps.
    ASSERT_TRUE(BackgroundWork::waitEverywhere(std::chrono::steady_clock::now() +
                                               std::chrono::seconds(60)));
    int paints = 0;
    bool paintedFirst = false;
    PaintCounter counter(placeholder, [&] {
        ++paints;
        paintedFirst = qobject_cast<DashboardView*>(view.screen()) == nullptr;
    });
    view.show();
    // The reading is published before the window is exposed.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(model.state().historyRead);
    EXPECT_EQ(view.screen(), placeholder.data());

    ASSERT_TRUE(waitFor([&] { return qobject_cast<DashboardView*>(view.screen()) != nullptr; }));
    EXPECT_GE(paints, 1);
    EXPECT_TRUE(paintedFirst);
}

TEST_F(RootViewTest, SidebarAndDetailColumnKeepThePartsSizes) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.sidebar()->minimumWidth(), 190);
    EXPECT_EQ(view.sidebar()->maximumWidth(), 260);
    EXPECT_GE(view.sidebar()->width(), 190);
    EXPECT_LE(view.sidebar()->width(), 260);
    EXPECT_EQ(view.screen()->minimumSize(), QSize(560, 420));
    QWidget* detail = view.screen()->parentWidget();
    const QImage page = detail->grab().toImage();
    // In the page's left margin: the middle lies on a destination card once the cards are
    // laid out.
    EXPECT_EQ(page.pixelColor(10, page.height() / 2),
              Palette::pageBackground().resolved(Appearance::light));
}

TEST_F(RootViewTest, EachChangeOfSectionRefreshesOnceAndBuildsTheScreenAnew) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.show();
    int refreshes = 0;
    QObject::connect(model.get(), &AppModel::refreshStarted, [&refreshes] { ++refreshes; });

    // Selecting "Proof", then "Restore", then "Proof" again, by clicking rows.
    std::vector<QPointer<QWidget>> built;
    for (Tab tab : {Tab::health, Tab::snapshots, Tab::health}) {
        SCOPED_TRACE(std::string(rawValue(tab)));
        QPointer<QWidget> before = view.screen();
        view.sidebar()->setCurrentItem(view.sidebar()->rowOf(tab));
        discardLeftScreens();
        EXPECT_EQ(view.selection().selected(), tab);
        EXPECT_EQ(view.screen()->objectName(), QString::fromStdString(std::string(rawValue(tab))));
        EXPECT_TRUE(before.isNull()) << "the screen left behind is discarded";
        built.emplace_back(view.screen());
    }
    EXPECT_EQ(refreshes, 3);
    // The Proof screen entered again is a new one; the first is gone with its state.
    EXPECT_TRUE(built[0].isNull());
    EXPECT_TRUE(built[1].isNull());
    EXPECT_EQ(built[2].data(), view.screen());

    // Selecting the selected section is no change: no refresh, the same screen.
    QWidget* proof = view.screen();
    view.select(Tab::health);
    view.sidebar()->setCurrentItem(view.sidebar()->rowOf(Tab::health));
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(view.screen(), proof);
}

TEST_F(RootViewTest, ClearingTheSelectionShowsTheDashboardAndTheBindingMovesBack) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.show();
    view.select(Tab::log);
    int refreshes = 0;
    QObject::connect(model.get(), &AppModel::refreshStarted, [&refreshes] { ++refreshes; });

    view.sidebar()->clearSelection();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(view.selection().selected(), std::nullopt);
    EXPECT_EQ(highlighted(view), std::nullopt);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("dashboard"));

    const SectionBinding section = view.sectionBinding();
    EXPECT_EQ(section.get(), Tab::dashboard);
    section.set(Tab::destinations);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(highlighted(view), Tab::destinations);
    EXPECT_EQ(section.get(), Tab::destinations);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("destinations"));

    // Writing the dashboard from an empty selection highlights its row again.
    view.sidebar()->clearSelection();
    QWidget* dashboard = view.screen();
    section.set(Tab::dashboard);
    EXPECT_EQ(highlighted(view), Tab::dashboard);
    EXPECT_EQ(view.screen(), dashboard) << "the dashboard was shown all along";
    EXPECT_EQ(refreshes, 4);
}

TEST_F(RootViewTest, AScreenCanSwitchSectionsFromItsOwnControl) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.show();
    QPointer<QWidget> dashboard = view.screen();
    auto* openLog = new QPushButton(QStringLiteral("Open log"), dashboard);
    const SectionBinding section = view.sectionBinding();
    QObject::connect(openLog, &QPushButton::clicked, [section] { section.set(Tab::log); });
    openLog->click();
    EXPECT_EQ(view.selection().selected(), Tab::log);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("log"));
    EXPECT_FALSE(dashboard.isNull() || dashboard->isVisible());
    discardLeftScreens();
    EXPECT_TRUE(dashboard.isNull());
}

TEST_F(RootViewTest, OnboardingSheetIsShownWhileTheModelNeedsIt) {
    // With no destination the model needs onboarding from the start.
    auto model = makeModel();
    ASSERT_TRUE(model->state().needsOnboarding);
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    EXPECT_TRUE(view.onboardingSheet()->isVisible());
    // 780 × 700, or smaller where the screen is: never larger than its available area.
    const QSize available = view.QWidget::screen()->availableGeometry().size();
    EXPECT_EQ(view.onboardingSheet()->size(), fittedSheetSize(QSize(780, 700), available));
    EXPECT_LE(view.onboardingSheet()->frameGeometry().height(), available.height());
    EXPECT_EQ(view.onboardingSheet()->windowModality(), Qt::WindowModal);
    EXPECT_NE(view.onboardingSheet()->findChild<QWidget*>(QStringLiteral("onboarding")), nullptr);

    // The flow's finish clears the flag, which closes the sheet.
    QPointer<QDialog> first = view.onboardingSheet();
    model->setNeedsOnboarding(false);
    QApplication::processEvents();
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_FALSE(first && first->isVisible());

    // Turning true over the Log screen shows a new sheet over it; the section stays.
    view.select(Tab::log);
    model->setNeedsOnboarding(true);
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    EXPECT_NE(view.onboardingSheet(), first.data());
    EXPECT_TRUE(view.onboardingSheet()->isVisible());

    // A sheet closed unfinished (Escape, the title bar) leaves the onboarding unfinished:
    // the model still needs it, and it is not forced back over the window in this run.
    view.onboardingSheet()->reject();
    QApplication::processEvents();
    EXPECT_TRUE(model->state().needsOnboarding);
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    ASSERT_TRUE(test::refreshAndWait(*model));
    QApplication::processEvents();
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_EQ(view.selection().selected(), Tab::log);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("log"));

    // Once finished and needed again, it is shown again.
    model->setNeedsOnboarding(false);
    model->setNeedsOnboarding(true);
    QApplication::processEvents();
    EXPECT_NE(view.onboardingSheet(), nullptr);
}

// Escape before a destination exists must not leave the run without a way into setup.
TEST_F(RootViewTest, TheDashboardOffersTheSetupAgainAfterItWasClosedUnfinished) {
    auto model = makeModel();
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    auto* setup = view.screen()->findChild<QWidget*>(QStringLiteral("dashboard.setup"));
    ASSERT_NE(setup, nullptr);
    QTest::keyClick(view.onboardingSheet(), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_TRUE(setup->isVisible());
    auto* start = setup->findChild<QPushButton*>(QStringLiteral("dashboard.startSetup"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("Set Up Stowlark…"));
    QTest::mouseClick(start, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    EXPECT_TRUE(view.onboardingSheet()->isVisible());
    EXPECT_TRUE(model->state().needsOnboarding);

    // With a destination there is nothing to set up, and the offer goes.
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(folderDestination("Disk", folder / "disk"));
    });
    model->setNeedsOnboarding(false);
    ASSERT_TRUE(test::refreshAndWait(*model));
    // The Dashboard shows a new state part by part, over a few turns.
    EXPECT_TRUE(waitFor([&] { return !setup->isVisible(); }));
}

TEST_F(RootViewTest, ClosingTheSheetOnceADestinationExistsEndsTheOnboarding) {
    auto model = makeModel();
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    // The flow has created and saved a destination; the user presses Escape instead of "Done".
    // Scheduled backups wait for the model to stop needing onboarding.
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(folderDestination("Disk", folder / "disk"));
    });
    view.onboardingSheet()->reject();
    QApplication::processEvents();
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_EQ(model->state().repositories.size(), 1U);
    EXPECT_FALSE(model->state().needsOnboarding);
}

TEST_F(RootViewTest, TheSheetStaysOpenWhileTheFlowWorks) {
    auto model = makeModel();
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    const QPointer<QDialog> sheet = view.onboardingSheet();
    ASSERT_NE(sheet, nullptr);
    auto* onboarding = sheet->findChild<OnboardingView*>();
    ASSERT_NE(onboarding, nullptr);
    OnboardingFlow& flow = onboarding->flow();
    std::filesystem::create_directories(folder / "documents");
    std::filesystem::create_directories(folder / "disk");
    flow.getStarted();
    flow.chooseSources({(folder / "documents").string()});
    flow.advance();
    ASSERT_EQ(flow.step(), OnboardingFlow::Step::chooseWhere);
    flow.chooseDestination((folder / "disk").string());
    flow.advance();
    // The recovery sheet is being prepared off this thread; its result comes through the
    // event loop, so the flow works until events are processed.
    ASSERT_TRUE(flow.isWorking());
    sheet->reject();
    sheet->close();
    ASSERT_TRUE(sheet) << "the sheet, and the flow with it, must not go while it works";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(view.onboardingSheet(), sheet.data());

    ASSERT_TRUE(waitFor([&] { return !flow.isWorking(); }));
    sheet->reject();
    QApplication::processEvents();
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_TRUE(model->state().needsOnboarding) << "no destination was created";
}

// Return does what the focused control of the welcome path does. Leaving the sheet of a backup
// made elsewhere, by Cancel or Escape, returns to the welcome page with the keyboard on the
// button that led there: the setup is not over, and the window's sidebar is not where the
// keyboard lands.
TEST_F(RootViewTest, ReturnInTheWelcomePathDoesWhatTheFocusedControlDoes) {
    std::filesystem::create_directories(folder / "empty");
    struct Case {
        const char* control;
        /// inSheet: the control is in the sheet of a backup made elsewhere, reached by Return
        /// on the welcome page's second button; else on the welcome page.
        bool inSheet;
        const char* objectName;
        Qt::Key key;
        /// welcome and sheet: what shows once the key is handled.
        bool welcome;
        bool sheet;
        /// focus: the control the keyboard is on in the window that shows, if the case says.
        const char* focus;
        std::function<void(ExistingBackupSheet&)> fill;
        std::function<void(ExistingBackupSheet*, OnboardingFlow&)> check;
    };
    const auto fillIn = [this](ExistingBackupSheet& sheet) {
        sheet.findChild<QLineEdit*>(QStringLiteral("existingBackup.path"))
            ->setText(QString::fromStdString((folder / "empty").string()));
        sheet.panel()
            .findChild<QLineEdit*>(QStringLiteral("existingBackup.password"))
            ->setText(QStringLiteral("some password"));
    };
    const std::vector<Case> cases = {
        {"Get started",
         false,
         "onboarding.continue",
         Qt::Key_Return,
         true,
         false,
         nullptr,
         {},
         [](ExistingBackupSheet*, OnboardingFlow& flow) { EXPECT_FALSE(flow.showsWelcome()); }},
        {"Restore from an existing backup…",
         false,
         "onboarding.restoreExisting",
         Qt::Key_Return,
         false,
         true,
         "existingBackup.path",
         {},
         {}},
        {"Cancel",
         true,
         "existingBackup.cancel",
         Qt::Key_Return,
         true,
         false,
         "onboarding.restoreExisting",
         {},
         {}},
        {"Escape",
         true,
         "existingBackup.path",
         Qt::Key_Escape,
         true,
         false,
         "onboarding.restoreExisting",
         {},
         {}},
        {"Show",
         true,
         "existingBackup.reveal",
         Qt::Key_Return,
         false,
         true,
         "existingBackup.reveal",
         {},
         [](ExistingBackupSheet* sheet, OnboardingFlow&) {
             EXPECT_TRUE(sheet->panel().isRevealed());
         }},
        {"Choose…",
         true,
         "existingBackup.choose",
         Qt::Key_Return,
         false,
         true,
         "existingBackup.choose",
         {},
         [](ExistingBackupSheet*, OnboardingFlow&) {}},
        {"Connect", true, "existingBackup.connect", Qt::Key_Return, false, true, nullptr, fillIn,
         [](ExistingBackupSheet* sheet, OnboardingFlow&) {
             ASSERT_TRUE(waitFor([&] { return !sheet->isWorking(); }));
             EXPECT_FALSE(sheet->errorMessage().isEmpty()) << "an empty folder was connected";
         }},
    };
    for (const auto& [control, inSheet, objectName, key, welcome, sheetShown, focus, fill, check] :
         cases) {
        SCOPED_TRACE(control);
        auto model = makeModel();
        RootView view(*model);
        view.show();
        QApplication::processEvents();
        const QPointer<QDialog> onboarding = view.onboardingSheet();
        ASSERT_NE(onboarding, nullptr);
        auto* flow = &onboarding->findChild<OnboardingView*>()->flow();
        QApplication::setActiveWindow(onboarding);
        const auto pressOn = [&](QWidget* target) {
            ASSERT_NE(target, nullptr);
            QApplication::setActiveWindow(target->window());
            target->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), target);
            QTest::keyClick(target, key);
            QApplication::processEvents();
        };
        QPointer<ExistingBackupSheet> existing;
        if (inSheet) {
            auto* opener =
                onboarding->findChild<QPushButton*>(QStringLiteral("onboarding.restoreExisting"));
            opener->setFocus();
            QTest::keyClick(opener, Qt::Key_Return);
            QApplication::processEvents();
            existing = view.findChild<ExistingBackupSheet*>();
            ASSERT_NE(existing, nullptr);
            if (fill) {
                fill(*existing);
            }
            if (std::string_view(objectName) == "existingBackup.choose") {
                // Qt's folder dialog opens; it is closed as a user who changes their mind does.
                QTimer::singleShot(0, [] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    EXPECT_NE(dialog, nullptr) << "no folder dialog opened";
                    if (dialog) {
                        dialog->reject();
                    }
                });
            }
            pressOn(existing->findChild<QWidget*>(QLatin1String(objectName)));
        } else {
            pressOn(onboarding->findChild<QWidget*>(QLatin1String(objectName)));
            existing = view.findChild<ExistingBackupSheet*>();
        }
        if (check) {
            check(existing, *flow);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(model->state().needsOnboarding) << "the setup ended";
        ASSERT_EQ(view.onboardingSheet(), onboarding.data());
        EXPECT_EQ(onboarding->isVisible(), welcome);
        EXPECT_EQ(existing && existing->isVisible(), sheetShown);
        if (focus != nullptr) {
            QWidget* shown = sheetShown ? static_cast<QWidget*>(existing) : onboarding.data();
            ASSERT_NE(shown->focusWidget(), nullptr);
            EXPECT_EQ(shown->focusWidget()->objectName(), QLatin1String(focus));
        }
        if (welcome && !std::string_view(control).starts_with("Get")) {
            EXPECT_TRUE(flow->showsWelcome());
        }
        EXPECT_FALSE(view.sidebar()->hasFocus());
        if (existing) {
            existing->reject();
        }
    }
}

// Arriving at the sidebar with no row focused, a screen reader hears which section is shown.
TEST_F(RootViewTest, TheSidebarSaysWhichSectionIsShown) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    const auto description = [&] {
        return QAccessible::queryAccessibleInterface(view.sidebar())
            ->text(QAccessible::Description);
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.sidebar())->text(QAccessible::Name),
              QStringLiteral("Sections"));
    EXPECT_EQ(description(), QStringLiteral("Current section: Dashboard"));
    view.select(Tab::snapshots);
    EXPECT_EQ(description(), QStringLiteral("Current section: Restore"));
    view.select(Tab::log);
    EXPECT_EQ(description(), QStringLiteral("Current section: Log"));
    view.select(std::nullopt);
    EXPECT_EQ(description(), QStringLiteral("Current section: Dashboard"));
    discardLeftScreens();
}

// The root and the detail column are ancestors of every control a screen reader tells: a plain
// widget there (a filler) costs Orca 43 a label's two round trips at every focus, each row of a
// list included, a section none.
TEST_F(RootViewTest, NoFillerStandsBetweenAScreenAndTheWindow) {
    auto model = modelWithThreeDestinations();
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    for (const Tab tab : allTabs) {
        SCOPED_TRACE(std::string(rawValue(tab)));
        view.select(tab);
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(view.screen());
        ASSERT_NE(at, nullptr);
        // From the screen's parent up to the root, the root's role last.
        std::vector<QAccessible::Role> roles;
        while ((at = at->parent()) != nullptr) {
            roles.push_back(at->role());
            if (at->object() == &view) {
                break;
            }
        }
        ASSERT_NE(at, nullptr) << "the root is no ancestor of the screen";
        EXPECT_THAT(roles,
                    testing::Each(testing::AnyOf(QAccessible::Section, QAccessible::Splitter)));
        EXPECT_THAT(roles, testing::Contains(QAccessible::Section));
    }
    discardLeftScreens();
}

TEST_F(RootViewTest, ScreenshotsInLightAndDark) {
    auto model = modelWithThreeDestinations();
    EXPECT_TRUE(writeScreenshots(
        "main-window",
        [&model] {
            auto* view = new RootView(*model);
            view->resize(820, 520);
            return view;
        },
        [](QWidget* window) {
            // The Dashboard shows what the model published part by part over a few turns.
            auto* dashboard = window->findChild<DashboardView*>();
            ASSERT_NE(dashboard, nullptr);
            QSignalSpy shown(dashboard, &DashboardView::readingShown);
            EXPECT_TRUE(dashboard->showsLatest() || shown.wait(60'000));
        }));
    // The icons follow the palette as it changes under a shown window.
    RootView view(*model);
    view.show();
    const QImage light = view.sidebar()->item(0)->icon().pixmap(16).toImage();
    QApplication::setPalette(darkPalette());
    QApplication::processEvents();
    const QImage dark = view.sidebar()->item(0)->icon().pixmap(16).toImage();
    EXPECT_NE(light, dark);
}

} // namespace
} // namespace stowlark::test
