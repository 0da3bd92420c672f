// One start of the application for the first-window benchmark, which runs this program afresh
// for each start it times. It starts as the program does (without claiming the one running
// copy, so that it runs beside the user's own), over the support folder it is given and a
// clock standing at the moment given, and prints, each on a line of its own as it comes: when
// the main window has first painted its sections ("window": the monotonic clock in nanoseconds,
// the main thread's own processor time and its wait for a processor); when the model has
// published what it read of the history ("history"); and when the Dashboard, built from the
// history read, is first painted showing all of it ("dashboard": the first moment the user sees
// the whole history, since until then the window says it is being read, and the Dashboard then
// shows its parts over a few turns of the event loop). Then, once all three have come, the
// longest the GUI thread went unserved from the first paint until the Dashboard's, with what it
// did in that gap ("stretch", microseconds). Then the longest the GUI thread ran between two
// turns of its event loop that delivered events, from the end of the window's first paint (the
// placeholder's, before the Dashboard is made) until the Dashboard shows the state the model
// published last, and 300 ms more for the work it left for later; beside it the most the thread
// was charged between two turns that delivered nothing, which is the machine's ("built",
// microseconds): the whole of the Dashboard's first build as the user meets it. Then, once the
// first tick and one more refresh (as the refresh timer makes one every 30 seconds) have run, its
// resident memory and peak ("memory", KiB); and the same watch over the event loop left idle for a
// second ("idle", microseconds: the longest stretch running and the longest wait for a processor),
// what the machine and the program at rest do to the thread. Then it opens the Log in the window,
// as a click in the sidebar does, and tells the longest the GUI thread ran between two turns that
// delivered events until the Log lists its lines, all laid out, and 300 ms more, with the most it
// was charged between turns that delivered nothing ("log", microseconds). Then it quits.
//
// Usage: FirstWindowStart SUPPORT_FOLDER NOW_UNIX_SECONDS

#include "app/entry/AppDelegate.hpp"
#include "app/entry/ApplicationNames.hpp"
#include "app/model/AppModel.hpp"
#include "app/screens/kit/AccessibleEventFilter.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/ReturnKey.hpp"
#include "app/screens/log/LogView.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "app/shell/tray/TrayItem.hpp"
#include "app/shell/updates/UpdateFramework.hpp"
#include "app/shell/updates/UpdaterController.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace stowlark;

long long nanoseconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

/// runnableNanoseconds is how long the calling thread has waited for a processor: the second
/// field of its scheduler statistics.
long long runnableNanoseconds() {
    std::ifstream statistics("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    statistics >> running >> waiting;
    return waiting;
}

/// statusKiB is a field of this process's memory status, such as "VmRSS", in KiB.
long long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field + ":") {
            long long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

/// within is whether a widget is, or lies inside, a widget of type T.
template <typename T> bool within(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr;
         widget = widget->parentWidget()) {
        if (qobject_cast<T*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

/// FirstPaint notes the first paint of anything inside the main window's sections, and the
/// Dashboard's first paint of the whole reading.
class FirstPaint : public QObject {
public:
    bool painted = false;
    QPointer<DashboardView> dashboard;
    /// placeholderPainted: the window showed that the history is being read, before the
    /// Dashboard.
    bool placeholderPainted = false;
    bool dashboardPainted = false;
    std::function<void()> then;
    /// placeholderDone follows the paint of the placeholder, before the Dashboard is made.
    std::function<void()> placeholderDone;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || dashboardPainted) {
            return false;
        }
        if (!painted && within<RootView>(watched)) {
            painted = true;
            std::printf("window %lld %lld %lld\n", nanoseconds(CLOCK_MONOTONIC),
                        nanoseconds(CLOCK_THREAD_CPUTIME_ID), runnableNanoseconds());
            std::fflush(stdout);
            then();
        }
        // The window makes a Dashboard only once the history is read; until then it shows that
        // the history is being read.
        if (!placeholderPainted && within<EmptyStateView>(watched) && within<RootView>(watched)) {
            placeholderPainted = true;
            std::printf("placeholder %lld\n", nanoseconds(CLOCK_MONOTONIC));
            std::fflush(stdout);
            // Queued ahead of the window's own call that makes the Dashboard, once this paint is
            // done: an application's filter sees the paint before the window's.
            QMetaObject::invokeMethod(this, placeholderDone, Qt::QueuedConnection);
        }
        if (painted && !dashboard && within<DashboardView>(watched)) {
            for (auto* widget = qobject_cast<QWidget*>(watched); widget && !dashboard;
                 widget = widget->parentWidget()) {
                dashboard = qobject_cast<DashboardView*>(widget);
            }
            // The Dashboard shows its parts over a few turns: the history is seen once all show
            // it, and the event loop has painted what the last turn left to paint (a timer runs
            // once no posted event waits, the paint among them).
            const auto whenPainted = [this] {
                QTimer::singleShot(1, dashboard, [this] {
                    if (!dashboardPainted && dashboard->showsLatest()) {
                        dashboardPainted = true;
                        std::printf("dashboard %lld\n", nanoseconds(CLOCK_MONOTONIC));
                        std::fflush(stdout);
                        then();
                    }
                });
            };
            QObject::connect(dashboard, &DashboardView::readingShown, whenPainted);
            if (dashboard->showsLatest()) {
                whenPainted();
            }
        }
        return false;
    }
};

/// logListed is whether the screen is the Log with its lines read and its last row laid out,
/// which a batched layout does last.
bool logListed(QWidget* screen) {
    auto* log = qobject_cast<LogView*>(screen);
    if (log == nullptr || log->readsLevel()) {
        return false;
    }
    const QListView* list = log->entriesList();
    const int rows = list->model()->rowCount();
    return rows == 0 || !list->visualRect(list->model()->index(rows - 1, 0)).isEmpty();
}

/// openLog opens the Log in the window shown, tells the longest stretches of its opening, and
/// then calls done.
void openLog(const std::function<void()>& done) {
    RootView* root = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (root == nullptr) {
            root = qobject_cast<RootView*>(window) ? qobject_cast<RootView*>(window)
                                                   : window->findChild<RootView*>();
        }
    }
    if (root == nullptr) {
        std::fputs("no window to open the Log in\n", stderr);
        std::exit(1);
    }
    auto watch = std::make_shared<bench::GuiThreadWatch>();
    root->select(Tab::log);
    auto* listed = new QTimer(qApp);
    QObject::connect(listed, &QTimer::timeout, [root, watch, listed, done] {
        if (!logListed(root->screen())) {
            return;
        }
        listed->deleteLater();
        QTimer::singleShot(300, [watch, done] {
            const auto shown = watch->stop();
            std::printf("log %lld %lld\n",
                        static_cast<long long>(shown.longestWorkingSeconds * 1e6),
                        static_cast<long long>(shown.longestChargedSeconds * 1e6));
            std::fflush(stdout);
            done();
        });
    });
    listed->start(5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: FirstWindowStart SUPPORT_FOLDER NOW_UNIX_SECONDS\n", stderr);
        return 2;
    }
    const std::filesystem::path support = argv[1];
    const Date now = dateFromUnixSeconds(std::atoll(argv[2]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    nameApplication();
    QApplication::setStyle(new FocusRingStyle);
    quietenUnshownWidgets();
    pressFocusedButtonsOnReturn();

    auto services = AppDelegate::Services::system();
    // Nothing of the user's own is read or written: notifications, secrets, settings and the
    // login item stay in the support folder or in memory, and no update check goes out.
    services.makeNotifier = [] { return std::make_shared<RecordingNotificationPresenter>(); };
    services.makeModel = [&](std::shared_ptr<NotificationPresenting> notifier) {
        auto options = AppModel::Options::system();
        options.supportFolder = support;
        options.cacheFolder = support / "cache";
        options.temporaryFolder = support / "tmp";
        options.clock = std::make_shared<TestClock>(now);
        options.credentials = std::make_shared<InMemoryCredentialStore>();
        options.settingsFile = QString::fromStdString((support / "settings.ini").string());
        options.loginItem = LoginItem(support / "autostart", support / "stowlark");
        return std::make_unique<AppModel>(std::move(notifier), options);
    };
    services.makeTrayItem = [](AppModel&) { return std::unique_ptr<TrayItem>(); };
    services.makeUpdater = [](AppModel&) {
        UpdaterController::Options options;
        options.writeSystemLog = [](const QString&) {};
        options.showAlert = [](const QString&, const QString&) {};
        return std::make_unique<UpdaterController>(std::move(options));
    };
    services.environment = fixedEnvironment({{"STOWLARK_UI_TESTING", "1"}});
    services.settingsFile = QString::fromStdString((support / "settings.ini").string());

    FirstPaint firstPaint;
    bool historyRead = false;
    std::unique_ptr<bench::GuiThreadWatch> watch;
    /// buildWatch watches from the window's first paint, done, until the Dashboard is built
    /// whole: the window's own first paint is the first window's cost, not the Dashboard's.
    std::unique_ptr<bench::GuiThreadWatch> buildWatch;
    AppDelegate* started = nullptr;
    bool told = false;
    // The memory is read once the first tick, queued as the first refresh was published, has
    // run and one more refresh has been published.
    bool toldMemory = false;
    const auto tellMemory = [&] {
        if (toldMemory) {
            return;
        }
        toldMemory = true;
        std::printf("memory %lld %lld\n", statusKiB("VmRSS"), statusKiB("VmHWM"));
        std::fflush(stdout);
        auto idle = std::make_shared<bench::GuiThreadWatch>();
        QTimer::singleShot(1000, [idle] {
            const auto shown = idle->stop();
            std::printf("idle %lld %lld\n",
                        static_cast<long long>(shown.longestRunningSeconds * 1e6),
                        static_cast<long long>(shown.longestWaitingSeconds * 1e6));
            std::fflush(stdout);
            openLog([] { QCoreApplication::quit(); });
        });
    };
    const auto refreshForMemory = [&] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                auto* model = started->model();
                QObject::connect(model, &AppModel::stateChanged, [&, model] {
                    if (!model->isRefreshing()) {
                        tellMemory();
                    }
                });
                model->refresh();
            },
            Qt::QueuedConnection);
    };
    // Once the Dashboard shows the latest state, and 300 ms more for the work it left for later,
    // the watch from the first paint tells the longest stretch of its build.
    QTimer built;
    // The moments are waited for, in whichever order they come.
    const auto afterAll = [&] {
        if (!firstPaint.painted || !firstPaint.dashboardPainted || !historyRead || told) {
            return;
        }
        told = true;
        const auto stretch = watch ? watch->stop() : bench::Shown{};
        std::printf("stretch %lld %lld %lld %lld\n",
                    static_cast<long long>(stretch.longestStallSeconds * 1e6),
                    static_cast<long long>(stretch.stallRunningSeconds * 1e6),
                    static_cast<long long>(stretch.stallWaitingSeconds * 1e6),
                    static_cast<long long>(stretch.longestRunningSeconds * 1e6));
        std::fflush(stdout);
        QObject::connect(&built, &QTimer::timeout, [&] {
            if (firstPaint.dashboard && !firstPaint.dashboard->showsLatest()) {
                return;
            }
            built.stop();
            QTimer::singleShot(300, [&] {
                const auto whole = buildWatch ? buildWatch->stop() : bench::Shown{};
                std::printf("built %lld %lld\n",
                            static_cast<long long>(whole.longestWorkingSeconds * 1e6),
                            static_cast<long long>(whole.longestChargedSeconds * 1e6));
                std::fflush(stdout);
                refreshForMemory();
            });
        });
        built.start(5);
    };
    firstPaint.then = [&] {
        if (!watch && !firstPaint.dashboardPainted) {
            watch = std::make_unique<bench::GuiThreadWatch>();
        }
        afterAll();
    };
    firstPaint.placeholderDone = [&] {
        if (!buildWatch) {
            buildWatch = std::make_unique<bench::GuiThreadWatch>();
        }
    };
    application.installEventFilter(&firstPaint);
    AppDelegate delegate(services);
    started = &delegate;
    const auto noteHistory = [&] {
        if (!historyRead && delegate.model()->state().historyRead) {
            historyRead = true;
            std::printf("history %lld\n", nanoseconds(CLOCK_MONOTONIC));
            std::fflush(stdout);
            afterAll();
        }
    };
    QObject::connect(&delegate, &AppDelegate::launched, [&] {
        noteHistory();
        QObject::connect(delegate.model(), &AppModel::stateChanged, noteHistory);
    });
    delegate.finishLaunching(AppDelegate::Start::byUser);
    return QApplication::exec();
}
