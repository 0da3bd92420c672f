#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "app/entry/SettingsWindow.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/status/FlowStrip.hpp"
#include "app/shell/about/AboutWindow.hpp"
#include "app/shell/acknowledgements/AcknowledgementsWindow.hpp"
#include "app/shell/settings/SettingsView.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// labelTexts are the texts of every label inside the widget.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const auto* label : widget.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

QAction* menuAction(const QMainWindow& window, const QString& text) {
    for (auto* menu : window.menuBar()->findChildren<QMenu*>()) {
        for (auto* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

/// SheetWatch notes, whenever the onboarding sheet is shown, whether the main window was
/// already on screen.
class SheetWatch final : public QObject {
public:
    explicit SheetWatch(const QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~SheetWatch() override { qApp->removeEventFilter(this); }

    std::vector<bool> windowVisibleAtShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            watched->objectName() == QStringLiteral("onboardingSheet")) {
            windowVisibleAtShow.push_back(window_.isVisible());
        }
        return false;
    }

private:
    const QWidget& window_;
};

/// PaintWatch notes what the main window shows at each paint of anything in it: whether its
/// sections had been built, whether its content was shown, and the texts of the first.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(const MainWindow& window) : window_(window) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    int paints = 0;
    bool builtAtFirstPaint = false;
    QStringList textsAtFirstPaint;
    /// paintsWithoutContent counts the paints while the window showed no content.
    int paintsWithoutContent = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (event->type() != QEvent::Paint || widget == nullptr || widget->window() != &window_) {
            return false;
        }
        const QWidget* content = window_.centralWidget();
        if (paints++ == 0) {
            builtAtFirstPaint = window_.rootView() != nullptr;
            textsAtFirstPaint = content ? labelTexts(*content) : QStringList();
        }
        if (content == nullptr || !content->isVisible()) {
            ++paintsWithoutContent;
        }
        return false;
    }

private:
    const MainWindow& window_;
};

class AppDelegateTest : public test::AppDelegateFixture {
protected:
    AppDelegate::Services services(bool withTray = true) {
        return AppDelegateFixture::services([this, withTray](AppModel& model) {
            ++trayRequests;
            return withTray ? std::make_unique<TrayItem>(model, model.clock(), model.calendar())
                            : nullptr;
        });
    }

    /// breakConfiguration makes the configuration file unreadable, whoever runs the test.
    void breakConfiguration() {
        std::filesystem::create_directories(support / "repositories.json");
    }

    int trayRequests = 0;
};

TEST_F(AppDelegateTest, ARunningStartBuildsTheTrayTheUpdaterAndBothWindowsContent) {
    configureOneDestination();
    AppDelegate delegate(services());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    delegate.finishLaunching(AppDelegate::Start::atLogin);

    ASSERT_NE(delegate.model(), nullptr);
    EXPECT_TRUE(delegate.startupFailure().isEmpty());
    EXPECT_NE(delegate.trayItem(), nullptr);
    EXPECT_NE(delegate.updater(), nullptr);
    EXPECT_EQ(presenter->requests, 1);
    // The tray opens the window; nothing needs setting up, so it stays closed at login.
    EXPECT_FALSE(delegate.mainWindow().isVisible());
    EXPECT_NE(delegate.settingsWindow().settingsView(), nullptr);

    delegate.showMainWindow();
    ASSERT_TRUE(test::waitFor([&] { return delegate.mainWindow().rootView() != nullptr; }));
    EXPECT_EQ(delegate.mainWindow().centralWidget(), delegate.mainWindow().rootView());
    EXPECT_EQ(delegate.mainWindow().rootView()->selection().shown(), Tab::dashboard);
    EXPECT_EQ(delegate.mainWindow().windowTitle(), "Stowlark");
}

// The window's first frame is the window with the placeholder of the history: its sections,
// whose symbols are read from the icon theme, are built only once that frame is painted, and
// take the window's place with no frame of an empty window between.
TEST_F(AppDelegateTest, TheWindowFirstPaintsThePlaceholderAndThenBuildsItsSections) {
    configureOneDestination();
    AppDelegate delegate(services(false));
    const PaintWatch watch(delegate.mainWindow());
    delegate.finishLaunching(AppDelegate::Start::byUser);
    ASSERT_TRUE(delegate.mainWindow().isVisible());
    ASSERT_TRUE(test::waitFor([&] { return delegate.mainWindow().rootView() != nullptr; }));
    ASSERT_TRUE(test::waitForHistoryRead(*delegate.model()));
    RootView* root = delegate.mainWindow().rootView();
    ASSERT_TRUE(test::waitFor([&] {
        return root->screen() != nullptr && root->screen()->findChild<FlowStrip*>() != nullptr;
    }));

    EXPECT_GT(watch.paints, 0);
    EXPECT_FALSE(watch.builtAtFirstPaint);
    EXPECT_EQ(watch.textsAtFirstPaint,
              QStringList({"Reading the backup history…",
                           "The backups, checks and restore tests are shown once they are read."}));
    EXPECT_EQ(watch.paintsWithoutContent, 0);
    EXPECT_EQ(delegate.mainWindow().centralWidget(), root);
}

TEST_F(AppDelegateTest, AStartByTheUserOpensTheWindowAndALoginStartOnlyWhenItMust) {
    using Start = AppDelegate::Start;
    struct Case {
        const char* what;
        Start start;
        bool tray;
        bool setUp;
        bool shown;
    };
    for (const auto& c : {
             Case{"by the user, set up, with a tray", Start::byUser, true, true, true},
             Case{"by the user, set up, no tray", Start::byUser, false, true, true},
             Case{"by the user, to set up", Start::byUser, true, false, true},
             Case{"at login, set up, with a tray", Start::atLogin, true, true, false},
             Case{"at login, set up, no tray", Start::atLogin, false, true, true},
             Case{"at login, to set up", Start::atLogin, true, false, true},
         }) {
        SCOPED_TRACE(c.what);
        if (c.setUp) {
            configureOneDestination();
        } else {
            configure({}, {});
        }
        AppDelegate delegate(services(c.tray));
        delegate.finishLaunching(c.start);
        EXPECT_EQ(delegate.trayItem() != nullptr, c.tray);
        EXPECT_EQ(delegate.mainWindow().isVisible(), c.shown);
    }
}

TEST_F(AppDelegateTest, OnlyTheLoginEntrysArgumentMakesALoginStart) {
    using Start = AppDelegate::Start;
    struct Case {
        QStringList arguments;
        Start start;
    };
    for (const auto& c : {
             Case{{"/opt/stowlark/bin/stowlark"}, Start::byUser},
             Case{{"/opt/stowlark/bin/stowlark", "--login"}, Start::atLogin},
             Case{{"/opt/stowlark/bin/stowlark", "-style", "fusion", "--login"}, Start::atLogin},
             Case{{"/opt/stowlark/bin/stowlark", "--log"}, Start::byUser},
             Case{{"--login"}, Start::byUser},
         }) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(AppDelegate::startOf(c.arguments), c.start);
    }
}

TEST_F(AppDelegateTest, WithoutATrayTheMainWindowOpensAtStart) {
    configureOneDestination();
    AppDelegate delegate(services(false));
    delegate.finishLaunching();
    EXPECT_EQ(trayRequests, 1);
    EXPECT_EQ(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.mainWindow().isVisible());
}

TEST_F(AppDelegateTest, AnUnreadableConfigurationShowsTheFailureInBothWindowsAndNoTray) {
    breakConfiguration();
    AppDelegate delegate(services());
    delegate.finishLaunching();

    EXPECT_EQ(delegate.model(), nullptr);
    const QString failure = delegate.startupFailure();
    EXPECT_TRUE(failure.contains("repositories.json")) << failure.toStdString();
    EXPECT_EQ(trayRequests, 0);
    EXPECT_EQ(delegate.trayItem(), nullptr);
    EXPECT_EQ(delegate.updater(), nullptr);
    EXPECT_EQ(presenter->requests, 0);

    EXPECT_TRUE(delegate.mainWindow().isVisible());
    auto* mainContent = qobject_cast<EmptyStateView*>(delegate.mainWindow().centralWidget());
    ASSERT_NE(mainContent, nullptr);
    EXPECT_EQ(labelTexts(*mainContent), QStringList({"Stowlark could not start", failure}));
    EXPECT_EQ(mainContent->actionButton(), nullptr);

    delegate.showSettings();
    EXPECT_EQ(delegate.settingsWindow().settingsView(), nullptr);
    auto* settingsContent = qobject_cast<EmptyStateView*>(delegate.settingsWindow().content());
    ASSERT_NE(settingsContent, nullptr);
    EXPECT_EQ(labelTexts(*settingsContent), QStringList({"Settings are not ready yet", failure}));

    // The commands that need the model do nothing.
    menuAction(delegate.mainWindow(), "Check for Updates…")->trigger();
    menuAction(delegate.mainWindow(), "Refresh")->trigger();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(delegate.mainWindow().rootView(), nullptr);
}

TEST_F(AppDelegateTest, ClosingEveryWindowKeepsTheApplicationRunning) {
    configureOneDestination();
    AppDelegate delegate(services(false));
    delegate.finishLaunching();
    delegate.showSettings();
    delegate.showAcknowledgements();
    // Quitting on the last window would end the loop first, with 0: once the application has
    // told that its last window closed, the quit it would make is on its way, and this test's
    // own ending, queued twice, comes after it. The context is the test's own, so that it
    // cannot end the loop of a later test when this one fails.
    QObject context;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &context, [&context] {
        QMetaObject::invokeMethod(
            &context,
            [&context] {
                QMetaObject::invokeMethod(
                    &context, [] { QCoreApplication::exit(7); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    // Should the application never tell it, the loop still ends, with a code of its own.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(8); });
    QTimer::singleShot(0, &context, [&] {
        delegate.mainWindow().close();
        delegate.settingsWindow().close();
        delegate.acknowledgementsWindow()->close();
        guard.start(60'000);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
}

// Without a model nothing runs and no tray can reach the process: closing the window ends it,
// instead of leaving it hidden with the instance lock.
TEST_F(AppDelegateTest, AfterAStartUpFailureClosingTheWindowQuits) {
    breakConfiguration();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    ASSERT_FALSE(delegate.startupFailure().isEmpty());
    // Should closing not quit, the loop still ends, with a code that fails the test. The
    // guard is the test's own: once the test ends it can no longer end a later test's loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    QTimer::singleShot(0, &guard, [&] {
        delegate.mainWindow().close();
        guard.start(30'000);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QApplication::setQuitOnLastWindowClosed(false);
}

TEST_F(AppDelegateTest, OpenInTheTrayBringsBackTheClosedMainWindow) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    delegate.showMainWindow();
    delegate.mainWindow().close();
    ASSERT_FALSE(delegate.mainWindow().isVisible());
    ASSERT_NE(delegate.trayItem(), nullptr);
    const auto actions = delegate.trayItem()->menu()->actions();
    const auto open = std::ranges::find(actions, QStringLiteral("Open Stowlark"), &QAction::text);
    ASSERT_NE(open, actions.end());
    (*open)->trigger();
    EXPECT_TRUE(delegate.mainWindow().isVisible());
}

TEST_F(AppDelegateTest, OnlyTheValueOneOfTheTestingVariableSkipsThePermissionRequest) {
    configureOneDestination();
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1", "1"}, {"true", "true"}, {"01", "01"}, {"empty", ""}, {"absent", std::nullopt}};
    for (const auto& [label, value] : cases) {
        SCOPED_TRACE(label);
        environment.clear();
        if (value) {
            environment["STOWLARK_UI_TESTING"] = *value;
        }
        presenter = std::make_shared<test::CountingPresenter>();
        AppDelegate delegate(services());
        delegate.finishLaunching();
        EXPECT_EQ(presenter->requests, value == "1" ? 0 : 1);
        EXPECT_NE(delegate.trayItem(), nullptr);
        EXPECT_NE(delegate.updater(), nullptr);
    }
}

TEST_F(AppDelegateTest, TheOnboardingSheetOpensOnlyOverTheShownMainWindow) {
    AppDelegate delegate(services());
    SheetWatch watch(delegate.mainWindow());
    delegate.finishLaunching();
    // With setting up to do, the main window opens at start even beside a tray.
    EXPECT_TRUE(delegate.mainWindow().isVisible());
    ASSERT_TRUE(test::waitFor([&] {
        const auto* root = delegate.mainWindow().rootView();
        return root != nullptr && root->onboardingSheet() != nullptr &&
               root->onboardingSheet()->isVisible();
    }));
    EXPECT_EQ(watch.windowVisibleAtShow, std::vector<bool>{true});
}

TEST_F(AppDelegateTest, AboutShowsTheVersionsAndLeadsToTheAcknowledgements) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    menuAction(delegate.mainWindow(), "About Stowlark")->trigger();
    auto* about = delegate.aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(delegate.acknowledgementsWindow(), nullptr);
    // restic's version is asked at start-up off the GUI thread; an open window takes it when
    // it comes.
    ASSERT_TRUE(test::waitFor([&] { return !delegate.model()->engineVersion().isEmpty(); }));
    const QStringList texts = labelTexts(*about);
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0.0"))) << texts.join('|').toStdString();
    // The fixture's model runs the restic the tests name: the application's own copy beside
    // the built program, or another that STOWLARK_TEST_RESTIC names.
    const QString copy = delegate.model()->engineIsBundled()
                             ? QStringLiteral("its own copy.")
                             : QStringLiteral("the copy installed on this computer.");
    EXPECT_TRUE(
        texts.contains("Backs up with restic " + delegate.model()->engineVersion() + ", " + copy))
        << texts.join('|').toStdString();
    about->acknowledgementsButton()->click();
    ASSERT_NE(delegate.acknowledgementsWindow(), nullptr);
    EXPECT_TRUE(delegate.acknowledgementsWindow()->isVisible());
}

TEST_F(AppDelegateTest, TheAcknowledgementsWindowIsMadeOnceAndComesBack) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    EXPECT_EQ(delegate.acknowledgementsWindow(), nullptr);

    menuAction(delegate.mainWindow(), "Acknowledgements")->trigger();
    auto* window = delegate.acknowledgementsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    delegate.showAcknowledgements();
    EXPECT_EQ(delegate.acknowledgementsWindow(), window);

    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.showAcknowledgements();
    EXPECT_EQ(delegate.acknowledgementsWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

// The side windows go with the keys desktops close windows with, and open over the main
// window, wholly on its screen.
TEST_F(AppDelegateTest, SideWindowsOpenOverTheMainWindowAndCloseOnEscapeAndCtrlW) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    delegate.showMainWindow();
    QWidget& main = delegate.mainWindow();
    const QRect available = main.screen()->availableGeometry();
    main.move(available.right() - main.width() / 2, available.top() + 40);
    processEvents();
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"settings",
         [&]() -> QWidget* {
             delegate.showSettings();
             return &delegate.settingsWindow();
         }},
        {"about",
         [&]() -> QWidget* {
             delegate.showAbout();
             return delegate.aboutWindow();
         }},
        {"acknowledgements",
         [&]() -> QWidget* {
             delegate.showAcknowledgements();
             return delegate.acknowledgementsWindow();
         }},
    };
    for (const auto& [name, open] : windows) {
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier},
                                             std::pair{Qt::Key_W, Qt::ControlModifier}}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_W ? " Ctrl+W" : " Escape"));
            QWidget* window = open();
            ASSERT_NE(window, nullptr);
            processEvents();
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(available.contains(window->frameGeometry()))
                << name << " " << window->frameGeometry().x() << "," << window->frameGeometry().y()
                << " " << window->frameGeometry().width() << "x" << window->frameGeometry().height()
                << " in " << available.width() << "x" << available.height();
            EXPECT_TRUE(main.frameGeometry().intersects(window->frameGeometry())) << name;
            // The key goes where the keyboard is, and rises to the window unused.
            QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(target, &press);
            processEvents();
            EXPECT_FALSE(window->isVisible());
        }
    }
}

// However small the window is made, the sidebar and the shown section keep the room their
// content needs.
TEST_F(AppDelegateTest, TheMainWindowCannotBeMadeSmallerThanItsContent) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    delegate.showMainWindow();
    ASSERT_TRUE(test::waitFor([&] { return delegate.mainWindow().rootView() != nullptr; }));
    // The dashboard shows its flow strip once the history is read.
    ASSERT_TRUE(test::waitForHistoryRead(*delegate.model()));
    QWidget* root = delegate.mainWindow().rootView();
    // The window paints its placeholder first and makes the dashboard from the reading after.
    ASSERT_TRUE(test::waitFor([&] { return root->findChildren<FlowStepButton*>().size() == 3U; }));
    delegate.mainWindow().resize(300, 200);
    processEvents();
    EXPECT_GE(root->width(), root->minimumSizeHint().width());
    EXPECT_GE(root->height(), root->minimumSizeHint().height());
    auto* detail = root->findChild<QWidget*>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    for (auto* screen : detail->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_GE(screen->width(), screen->minimumWidth()) << screen->objectName().toStdString();
        EXPECT_GE(screen->height(), screen->minimumHeight()) << screen->objectName().toStdString();
    }
    EXPECT_GE(delegate.mainWindow().width(), 560 + 190);
    // The dashboard's flow strip cuts only its lines of state, never a step's title.
    const auto steps = root->findChildren<FlowStepButton*>();
    ASSERT_EQ(steps.size(), 3U);
    for (const auto* step : steps) {
        EXPECT_TRUE(step->showsWholeTitle())
            << step->shownTitle().toStdString() << " in " << step->width() << " px";
    }
    auto* strip = root->findChild<FlowStrip*>();
    ASSERT_NE(strip, nullptr);
    const QString file = test::screenshotFolder().filePath(
        QStringLiteral("flow-strip-smallest-window-%1x.png").arg(strip->devicePixelRatio()));
    EXPECT_TRUE(strip->grab().save(file));
}

// Without a tray a closed window leaves nothing to see, so the first close in a run says
// once that Stowlark goes on; beside a tray the icon says it.
TEST_F(AppDelegateTest, WithoutATrayTheFirstCloseSaysOnceThatBackupsGoOn) {
    configureOneDestination();
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        presenter = std::make_shared<test::CountingPresenter>();
        AppDelegate delegate(services(withTray));
        delegate.finishLaunching();
        for (int i = 0; i < 2; ++i) {
            delegate.showMainWindow();
            delegate.mainWindow().close();
        }
        if (withTray) {
            EXPECT_TRUE(presenter->presented.empty());
            continue;
        }
        ASSERT_EQ(presenter->presented.size(), 1u);
        const auto& told = presenter->presented.front();
        EXPECT_EQ(told.kind, StowlarkNotification::Kind::keepsRunning);
        EXPECT_EQ(told.title, "Stowlark keeps backing up");
        EXPECT_EQ(told.body, "It runs in the background while its window is closed. To open it "
                             "again, start Stowlark from your applications.");
    }
}

TEST_F(AppDelegateTest, CheckForUpdatesExplainsThatThisBuildHasNoKey) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    menuAction(delegate.mainWindow(), "Check for Updates…")->trigger();
    EXPECT_EQ(alerts, QStringList{"Updates are not available in this build"});
}

TEST_F(AppDelegateTest, TheMenusHoldTheApplicationsCommands) {
    configureOneDestination();
    AppDelegate delegate(services());
    const std::pair<const char*, QKeySequence> commands[] = {
        {"About Stowlark", {}},
        {"Acknowledgements", {}},
        {"Check for Updates…", {}},
        {"Settings…", QKeySequence::Preferences},
        {"Quit Stowlark", QKeySequence::Quit},
        {"Refresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
    };
    for (const auto& [text, shortcut] : commands) {
        SCOPED_TRACE(text);
        const auto* action = menuAction(delegate.mainWindow(), text);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), shortcut);
    }
    delegate.finishLaunching();
    menuAction(delegate.mainWindow(), "Settings…")->trigger();
    EXPECT_TRUE(delegate.settingsWindow().isVisible());
}

TEST_F(AppDelegateTest, BecomingActiveRefreshesAtOnceAndTicksOnlyWhileTheDelegateLives) {
    configureOneDestination();
    auto delegate = std::make_unique<AppDelegate>(services());
    delegate->finishLaunching();
    // Until the first refresh has read the history, becoming active starts no second one.
    ASSERT_TRUE(test::waitForHistoryRead(*delegate->model()));
    int refreshes = 0;
    QObject::connect(delegate->model(), &AppModel::refreshStarted, [&] { ++refreshes; });
    delegate->becomeActive();
    EXPECT_GT(refreshes, 0);
    // The tick waits for the event loop; a delegate gone by then takes it along.
    delegate.reset();
    processEvents();
}

// View → Refresh refreshes the model and asks the screens that read restic themselves (the
// Restore section's versions) to read it again; a refresh of the model's own does not.
TEST_F(AppDelegateTest, TheRefreshCommandRefreshesTheModelAndTheScreens) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    int refreshes = 0;
    int requests = 0;
    QObject::connect(delegate.model(), &AppModel::refreshStarted, [&] { ++refreshes; });
    QObject::connect(delegate.model(), &AppModel::refreshRequested, [&] { ++requests; });
    delegate.model()->refresh();
    EXPECT_EQ(requests, 0);
    menuAction(delegate.mainWindow(), "Refresh")->trigger();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(requests, 1);
}

TEST_F(AppDelegateTest, BecomingActiveBeforeTheHistoryIsReadLeavesTheFirstTickToItsReading) {
    // An installed program registers at login in its first tick: the entry tells a tick ran.
    install();
    configureOneDestination();
    const auto loginEntry = options().loginItem.entryPath();
    // The first refresh's reading waits on its free-space read until the test lets it go.
    auto release = std::make_shared<std::promise<void>>();
    auto services = this->services();
    services.makeModel = [this, released = release->get_future().share()](
                             std::shared_ptr<NotificationPresenting> notifier) {
        auto settings = options();
        settings.freeSpace = std::make_shared<const FreeSpaceReader>(
            std::chrono::minutes(2), [released](const std::filesystem::path&) {
                released.wait();
                return std::optional<std::int64_t>();
            });
        return std::make_unique<AppModel>(std::move(notifier), std::move(settings));
    };
    AppDelegate delegate(services);
    delegate.finishLaunching();
    int refreshes = 0;
    QObject::connect(delegate.model(), &AppModel::refreshStarted, [&] { ++refreshes; });
    delegate.becomeActive();
    delegate.openFromNotification();
    processEvents();
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(std::filesystem::exists(loginEntry));
    release->set_value();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(loginEntry); }));
    EXPECT_TRUE(delegate.model()->state().historyRead);
}

TEST_F(AppDelegateTest, WritesScreenshotsOfEachWindowItOpens) {
    const std::pair<const char*, QPalette> palettes[] = {{"light", test::lightPalette()},
                                                         {"dark", test::darkPalette()}};
    const auto save = [](QWidget& window, const std::string& name) {
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(test::screenshotFolder().filePath(
            QString::fromStdString(name) + QStringLiteral(".png"))))
            << name;
    };
    for (const auto& [suffix, palette] : palettes) {
        SCOPED_TRACE(suffix);
        QApplication::setPalette(palette);
        {
            configureOneDestination();
            AppDelegate delegate(services());
            delegate.finishLaunching();
            delegate.showMainWindow();
            ASSERT_TRUE(test::waitFor([&] { return delegate.mainWindow().rootView() != nullptr; }));
            ASSERT_TRUE(test::waitForHistoryRead(*delegate.model()));
            save(delegate.mainWindow(), std::string("app-main-window-") + suffix);
            save(delegate.settingsWindow(), std::string("app-settings-window-") + suffix);
            delegate.showAcknowledgements();
            save(*delegate.acknowledgementsWindow(),
                 std::string("app-acknowledgements-window-") + suffix);
        }
        {
            std::filesystem::remove_all(support);
            breakConfiguration();
            AppDelegate delegate(services());
            delegate.finishLaunching();
            save(delegate.mainWindow(), std::string("app-main-window-failed-") + suffix);
            save(delegate.settingsWindow(), std::string("app-settings-window-failed-") + suffix);
        }
        std::filesystem::remove_all(support);
    }
    QApplication::setPalette(test::lightPalette());
}

} // namespace
} // namespace stowlark
