// A new user's whole way, driven as they drive it: the first start's setup, the first backup,
// and a file restored by opening folders from the keyboard; at every step the buttons the step
// needs lie on the screen. The walk runs at the display scale of the process; one more test
// runs it again at 150 % and 200 % on a 1600 × 1000 screen, as a laptop at those scales gives.
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationCard.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingView.hpp"
#include "app/screens/onboarding/OnboardingWelcome.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "app/screens/status/StatusHero.hpp"
#include "proof/browsing/BrowsedItem.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

namespace fs = std::filesystem;

/// scaleLabel names the screenshots of this run by its display scale ("1", "1.5", "2").
QString scaleLabel() {
    // Unset gives "1"; otherwise the variable's own text, so the scaled runs below write files
    // such as walk-1.5x-3-where.png.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(scale);
}

// SetUp writes a small home folder, points HOME at it and builds the model with the restic
// executable; the test itself makes window and root.
class SetupWalkTest : public ModelFixture {
protected:
    fs::path home = folder / "home";
    std::optional<std::string> savedHome;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    RootView* root = nullptr;

    void SetUp() override {
        // Nested folders, so that the restore has to open home and then Documents from the
        // keyboard to reach notes.txt.
        writeFile(home / "Documents/Letters/to-the-bank.txt", "Account 1234: please close it.\n");
        writeFile(home / "Documents/notes.txt", "what must not be lost\n");
        // Made empty: after the restore the test looks in here for notes.txt.
        fs::create_directories(home / "Desktop");
        environment["HOME"] = home.string();
        // restic's own cache and the restore's Desktop stay in here.
        if (const char* current = std::getenv("HOME")) {
            // Kept so that TearDown can put the process's HOME back.
            savedHome = current;
        }
        setenv("HOME", home.c_str(), 1);
        auto settings = options();
        settings.resticExecutable = resticExecutable;
        model = std::make_unique<AppModel>(notifier, settings);
        // The model's first refresh has to finish before any test starts; otherwise the test stops
        // here.
        ASSERT_TRUE(waitForFirstRefresh(*model));
    }

    void TearDown() override {
        // The window goes first: the RootView inside it was built on the model and must not
        // outlive it.
        window.reset();
        model.reset();
        if (savedHome) {
            setenv("HOME", savedHome->c_str(), 1);
        }
    }

    // Polls for up to 120 seconds, handling events in slices of at most 20 ms. One last pass of
    // events and a fresh test of the condition mean that a condition met in the final slice still
    // counts.
    static bool waitUntil(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        return condition();
    }

    // The available area leaves out what the platform reserves, such as panels.
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    /// expectOnScreen checks that the button is shown, whole, inside its window and the
    /// window inside the screen's available area: a user can see it and click it.
    static void expectOnScreen(QWidget* button, const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        QWidget* window = button->window();
        // The window must fit the screen's available area, or part of it could not be reached.
        EXPECT_LE(window->width(), available().width());
        EXPECT_LE(window->height(), available().height());
        // The button's rectangle in window coordinates, which must lie wholly inside the window.
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(inWindow))
            << "the button lies at " << inWindow.y() << ".." << inWindow.bottom() << " of a window "
            << window->height() << " high";
        // Nor is it cut off by a scrolled area between it and its window.
        for (QWidget* parent = button->parentWidget(); parent != window;
             parent = parent->parentWidget()) {
            // Each ancestor up to the window must hold the whole button as well, so that a scroll
            // area's viewport cutting it off fails here even though the window holds it.
            const QRect inParent(button->mapTo(parent, QPoint(0, 0)), button->size());
            EXPECT_TRUE(parent->rect().contains(inParent))
                << "cut off by " << parent->metaObject()->className();
        }
    }

    void shoot(QWidget* window, const std::string& step) const {
        // Handles pending events first, so that the last change is painted before the grab.
        QCoreApplication::processEvents();
        const QString file = screenshotFolder().filePath(
            QStringLiteral("walk-%1x-%2.png").arg(scaleLabel(), QString::fromStdString(step)));
        EXPECT_TRUE(window->grab().save(file)) << step;
    }

    // Found by object name under the root view; it is null once onboarding has ended, which the
    // walk waits for after its last step.
    QDialog* sheet() const { return root->findChild<QDialog*>(QStringLiteral("onboardingSheet")); }
    // Expects the sheet to still be there.
    OnboardingView* onboarding() const { return sheet()->findChild<OnboardingView*>(); }
    QPushButton* primary() const { return onboarding()->primaryButton(); }

    template <typename Widget> Widget* find(QWidget* in, const char* name) const {
        return in->findChild<Widget*>(QString::fromLatin1(name));
    }

    /// openWithReturn opens the listed folder of that name with the keyboard.
    static void openWithReturn(SnapshotsView& screen, QTreeView& list, const std::string& name) {
        // The list's row is taken to be the item's index in the browser's items.
        const auto& items = screen.browser().items();
        const auto found = std::ranges::find(items, name, &BrowsedItem::name);
        // Every listed name, joined for the failure message.
        std::string listed;
        for (const auto& item : items) {
            listed += " " + item.name;
        }
        ASSERT_NE(found, items.end()) << name << " is not among" << listed;
        list.setFocus();
        list.setCurrentIndex(list.model()->index(static_cast<int>(found - items.begin()), 0));
        // The breadcrumb depth before Return. The wait succeeds only when loading has ended and a
        // breadcrumb has been added, that is, one folder deeper.
        const auto depth = screen.browser().breadcrumbs().size();
        QTest::keyClick(&list, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            return !screen.browser().isLoading() && screen.browser().breadcrumbs().size() > depth;
        })) << name;
    }
};

/// LayoutWatch checks the dashboard at every change the model publishes, before anything is
/// painted: each shown part of the page has a size, and no part overlaps the next.
struct LayoutWatch {
    // framesChecked counts checks made while the dashboard was visible; framesWithProgress counts
    // sightings of a card showing progress, one per card per check.
    int framesChecked = 0;
    int framesWithProgress = 0;
    std::vector<std::string> faults;

    void check(QWidget* dashboard) {
        // During onboarding the dashboard is absent or hidden, and such changes are not counted.
        if (dashboard == nullptr || !dashboard->isVisible()) {
            return;
        }
        ++framesChecked;
        auto* hero = dashboard->findChild<StatusHero*>();
        // A fault if the hero, or its card, is missing or hidden, or if the card is shorter than
        // its own minimum size hint.
        if (hero == nullptr || hero->card() == nullptr || !hero->card()->isVisible() ||
            hero->card()->height() < hero->card()->minimumSizeHint().height()) {
            faults.push_back("the status hero is not laid out");
        }
        // The parts are the hero's parent's visible direct widget children.
        QWidget* page = hero ? hero->parentWidget() : nullptr;
        std::vector<QWidget*> parts;
        for (QObject* child : page ? page->children() : QObjectList()) {
            auto* part = qobject_cast<QWidget*>(child);
            if (part != nullptr && part->isVisible()) {
                parts.push_back(part);
            }
        }
        // Sorted by top edge, each part must start at or below the previous part's bottom. For
        // example, after a part at y 0 that is 100 high (bottom 99), one at y 90 is reported as an
        // overlap.
        std::ranges::sort(parts, {}, [](QWidget* part) { return part->y(); });
        for (std::size_t index = 0; index < parts.size(); ++index) {
            if (parts[index]->height() <= 0) {
                faults.push_back("an empty part: " + parts[index]->objectName().toStdString());
            }
            if (index > 0 && parts[index]->y() < parts[index - 1]->geometry().bottom()) {
                faults.push_back("overlap: " + parts[index]->objectName().toStdString());
            }
        }
        // The watch is given the result of findChild<DashboardView*>, so the cast holds whenever
        // the widget is not null.
        auto* view = qobject_cast<DashboardView*>(dashboard);
        for (auto* card : view->grid()->cards()) {
            if (view->grid()->isVisible() && !card->isVisible()) {
                faults.push_back("a destination card not shown");
            }
            if (card->content().lowerPart == DestinationCardContent::LowerPart::progress) {
                // Only the first sighting of progress saves a screenshot.
                if (++framesWithProgress == 1) {
                    dashboard->window()->grab().save(screenshotFolder().filePath(
                        QStringLiteral("walk-%1x-dashboard-progress-appears.png")
                            .arg(scaleLabel())));
                }
            }
        }
    }
};

TEST_F(SetupWalkTest, FromTheFirstStartToARestoredFile) {
    // A new model with no destinations starts in onboarding.
    ASSERT_TRUE(model->state().needsOnboarding);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    root = new RootView(*model);
    layout->addWidget(root);
    // At most 940 × 660, leaving 24 × 64 of the available area free. On an available area of 800 ×
    // 500 the window is 776 × 436.
    window->resize(QSize(940, 660).boundedTo(available().size() - QSize(24, 64)));
    window->show();
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    LayoutWatch watch;
    // The window is the connection's context, so the check stops when the window is destroyed.
    QObject::connect(model.get(), &AppModel::stateChanged, window.get(),
                     [&] { watch.check(root->findChild<DashboardView*>()); });

    // The welcome page and each step, by the buttons a user sees.
    auto* getStarted = onboarding()->welcome()->getStartedButton();
    expectOnScreen(getStarted, "welcome");
    shoot(sheet(), "1-welcome");
    QTest::mouseClick(getStarted, Qt::LeftButton);
    expectOnScreen(primary(), "what to back up");
    shoot(sheet(), "2-sources");
    QTest::mouseClick(primary(), Qt::LeftButton);

    auto* name = find<QLineEdit>(onboarding(), "destinationName");
    auto* path = find<QLineEdit>(onboarding(), "destinationPath");
    ASSERT_NE(name, nullptr);
    // Typed key by key, as a user types.
    QTest::keyClicks(name, QStringLiteral("Backup disk"));
    QTest::keyClicks(path, QString::fromStdString((folder / "disk/Stowlark").string()));
    expectOnScreen(primary(), "where");
    shoot(sheet(), "3-where");
    QTest::mouseClick(primary(), Qt::LeftButton);
    // The recovery sheet's widgets exist only once the flow holds a sheet.
    ASSERT_TRUE(waitUntil([&] { return onboarding()->flow().sheet().has_value(); }));

    auto* saved = find<QCheckBox>(onboarding(), "recoverySheet.saved");
    auto* phrase = find<QLineEdit>(onboarding(), "recoverySheet.confirmation");
    ASSERT_NE(saved, nullptr);
    QTest::mouseClick(saved, Qt::LeftButton, {}, QPoint(6, saved->height() / 2));
    QTest::keyClicks(phrase, QStringLiteral("I have saved the password"));
    expectOnScreen(primary(), "recovery sheet");
    // The primary button is checked as enabled, with the box ticked and the phrase typed, before
    // it is clicked.
    ASSERT_TRUE(primary()->isEnabled());
    shoot(sheet(), "4-recovery-sheet");
    QTest::mouseClick(primary(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return onboarding()->flow().step() == OnboardingCoordinator::Step::grantFullDiskAccess;
    })) << onboarding()->flow().errorMessage().value_or(QString()).toStdString();
    expectOnScreen(primary(), "permission");
    shoot(sheet(), "5-permission");
    QTest::mouseClick(primary(), Qt::LeftButton);
    // The sheet is gone once the last step is accepted.
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(model->state().needsOnboarding);

    // The first backup runs under the dashboard's eyes.
    ASSERT_EQ(model->state().repositories.size(), 1u);
    const auto id = model->state().repositories.front().id;
    // The backup is over when a last backup is on record for the new destination and nothing is
    // running.
    ASSERT_TRUE(waitUntil([&] {
        return model->state().lastBackupByRepository.contains(id) &&
               model->state().runningRepositories.empty();
    }));
    shoot(window.get(), "6-dashboard");
    // At least one change must have been checked while the dashboard was visible.
    EXPECT_GT(watch.framesChecked, 0);
    EXPECT_THAT(watch.faults, testing::IsEmpty());

    // Restore one file, found by opening folders from the keyboard.
    root->select(Tab::snapshots);
    // Lets the snapshots screen be made before it is looked for.
    QCoreApplication::processEvents();
    auto* screen = root->findChild<SnapshotsView*>();
    ASSERT_NE(screen, nullptr);
    auto* list = find<QTreeView>(screen, "snapshots.list");
    // The version's top level has to be loaded and non-empty before a folder can be opened.
    ASSERT_TRUE(waitUntil(
        [&] { return !screen->browser().isLoading() && !screen->browser().items().empty(); }));
    // The version lists the folder backed up, the home folder, at its top.
    for (const std::string folderName : {"home", "Documents"}) {
        openWithReturn(*screen, *list, folderName);
    }
    const auto& items = screen->browser().items();
    const auto notes = std::ranges::find(items, std::string("notes.txt"), &BrowsedItem::name);
    ASSERT_NE(notes, items.end());
    list->setCurrentIndex(list->model()->index(static_cast<int>(notes - items.begin()), 0));
    // Setting the current row must select that one file and nothing else.
    ASSERT_EQ(screen->browser().selection().size(), 1u) << "only the file is selected";
    auto* restore = find<QPushButton>(screen, "snapshots.restore");
    expectOnScreen(restore, "restore");
    expectOnScreen(find<QPushButton>(screen, "snapshots.back"), "restore's Back");
    shoot(window.get(), "7-restore");
    QTest::mouseClick(restore, Qt::LeftButton);
    // The restore status is set when the restore has finished.
    ASSERT_TRUE(waitUntil([&] { return screen->browser().restoreStatus().has_value(); }));
    EXPECT_THAT(*screen->browser().restoreStatus(), testing::StartsWith("Restored 1 item to "));
    std::vector<fs::path> restored;
    // The search is recursive, because the test does not fix the name of the folder the restore
    // writes into; exactly one copy must be found.
    for (const auto& entry : fs::recursive_directory_iterator(home / "Desktop")) {
        if (entry.path().filename() == "notes.txt") {
            restored.push_back(entry.path());
        }
    }
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(readFile(restored.front()), "what must not be lost\n");
    shoot(window.get(), "8-restored");
}

// The same walk on a 1600 × 1000 screen at 100 %, 150 % and 200 %, each in a process of its
// own, since the display scale is fixed when the application starts.
TEST(SetupWalkAtScalesTest, TheWalkPassesAtEveryScale) {
    // The child runs set this variable, so this test skips itself there instead of starting more
    // runs.
    if (qEnvironmentVariableIsSet("STOWLARK_SCALED_WALK")) {
        GTEST_SKIP() << "this is the scaled run itself";
    }
    const TemporaryFolder folder;
    // Describes one 1600 × 1000 screen at a device pixel ratio of 1 for the offscreen platform.
    const auto screens = folder / "laptop.json";
    writeFile(screens, R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1600,
        "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        QProcess walk;
        auto environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform reads its screen from the file; QT_SCALE_FACTOR then scales the
        // whole process.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") +
                               QString::fromStdString(screens.string()));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QStringLiteral("STOWLARK_SCALED_WALK"), QStringLiteral("1"));
        walk.setProcessEnvironment(environment);
        // Standard error is merged into the output, so all of it appears in the failure message.
        walk.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test executable again, filtered to the single walk.
        walk.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=SetupWalkTest.FromTheFirstStartToARestoredFile")});
        // Allows 300 seconds for the whole child run.
        ASSERT_TRUE(walk.waitForFinished(300'000));
        const QString output = QString::fromUtf8(walk.readAll());
        EXPECT_EQ(walk.exitCode(), 0) << output.toStdString();
        // A run whose filter matched nothing, or whose test was skipped, also exits with 0; only
        // this line shows that the walk ran and passed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

} // namespace
} // namespace stowlark::test
