#include "app/entry/QuitController.hpp"

#include "app/entry/QuitOnDisplayLoss.hpp"
#include "app/entry/QuitSignals.hpp"
#include "app/entry/QuitWaitContent.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/CaseLabels.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

/// standInHoldOff is how long the stand-in's backup holds off restic's interrupt.
constexpr auto standInHoldOff = 8s;

class QuitControllerTest : public test::AppDelegateFixture {
protected:
    /// writeStandIn writes a restic that runs the real one for every command but a backup that
    /// is not a dry run (the engine access probe's dry run stays restic's own). Its
    /// backup marks the repository with a lock file of its own and the id of its process group
    /// (it leads one, as every restic the engine starts does), says it has begun, and goes on
    /// until interrupted; it holds the interrupt off for eight seconds, as a restic finishing a
    /// pack does, then removes its lock and ends as an interrupted restic ends. No restic holds
    /// off on demand, so this one stands in.
    void writeStandIn() const {
        test::writeFile(standIn, fmt::format(R"(#!/bin/bash
repository=
previous=
dry=
for argument in "$@"; do
    if [ "$previous" = --repo ]; then repository=$argument; fi
    if [ "$argument" = --dry-run ]; then dry=1; fi
    previous=$argument
done
for argument in "$@"; do
    if [ "$argument" = backup ] && [ -z "$dry" ]; then
        trap 'kill "$idle"; sleep {}; rm -f "$repository/stand-in.lock"; exit 130' INT
        echo $$ > "$repository/stand-in.group"
        touch "$repository/stand-in.lock"
        echo '{{"message_type":"status","seconds_elapsed":1,"percent_done":0.1}}'
        sleep infinity & idle=$!
        wait "$idle"
    fi
done
exec '{}' "$@"
)",
                                             standInHoldOff.count(), test::resticExecutable));
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    }

    AppDelegate::Services servicesWithStandIn() { return servicesRunning(standIn); }

    /// standInFile is the file of that name the stand-in keeps in the destination.
    static std::filesystem::path standInFile(const Repository& destination, const char* name) {
        return std::filesystem::path(destination.backend.resticLocation()) / name;
    }

    /// startBackups starts a backup to every destination and waits until each has begun, and
    /// until the engine access probe a refresh started has ended: its restic is other work that
    /// Quit's window would rightly name too.
    void startBackups(AppModel& model, const std::vector<Repository>& destinations) {
        ASSERT_TRUE(test::waitFor([&] { return model.state().historyRead; }));
        model.backUpNow(std::nullopt);
        ASSERT_TRUE(test::waitFor(
            [&] {
                return std::ranges::all_of(destinations, [&](const Repository& destination) {
                    return std::filesystem::exists(standInFile(destination, "stand-in.lock"));
                });
            },
            2min));
        ASSERT_TRUE(test::waitFor([&] { return !model.isProbingEngineAccess(); }, 2min));
    }

    /// expectEveryResticStopped expects that each restic has ended, with its process group,
    /// and left no lock, and that each run is recorded as stopped in the history.
    static void expectEveryResticStopped(const HistoryStore& history,
                                         const std::vector<Repository>& destinations) {
        for (const auto& destination : destinations) {
            SCOPED_TRACE(destination.name);
            EXPECT_FALSE(std::filesystem::exists(standInFile(destination, "stand-in.lock")));
            EXPECT_TRUE(std::filesystem::is_empty(
                std::filesystem::path(destination.backend.resticLocation()) / "locks"))
                << "restic's own lock";
            const int group = std::stoi(test::readFile(standInFile(destination, "stand-in.group")));
            EXPECT_EQ(::kill(-group, 0), -1) << "restic left running";
            const auto run = history.lastRun(RunKind::backup, destination.id);
            ASSERT_TRUE(run.has_value());
            EXPECT_EQ(run->outcome, RunOutcome::canceled);
        }
    }

    /// expectEveryBackupStopped expects every restic stopped and recorded so, and that nothing
    /// starts now.
    static void expectEveryBackupStopped(AppModel& model,
                                         const std::vector<Repository>& destinations) {
        expectEveryResticStopped(model.history(), destinations);
        // Nothing starts once Quit began.
        ASSERT_TRUE(test::waitFor([&] { return model.state().runningRepositories.empty(); }));
        model.backUpNow(std::nullopt);
        EXPECT_TRUE(model.state().runningRepositories.empty());
    }

    std::filesystem::path standIn = folder / "restic-stand-in";
};

// Quit interrupts every backup as restic's own interrupt does and ends the event loop only once
// each restic has ended, removed its lock and had its run recorded as stopped, however long
// restic takes within its grace; past a second, a window says what Quit waits for.
TEST_F(QuitControllerTest, QuitStopsEveryBackupAndRecordsItBeforeTheProgramEnds) {
    writeStandIn();
    const auto destinations = configureTwoBackups(folder.path());
    AppDelegate delegate(servicesWithStandIn());
    delegate.finishLaunching();
    auto& model = *delegate.model();
    ASSERT_NO_FATAL_FAILURE(startBackups(model, destinations));

    auto& quit = delegate.quitController();
    QStringList shownLines;
    QObject::connect(&quit, &QuitController::waitShown, [&] {
        shownLines = quit.waitWindow()
                         ->findChild<QLabel*>(QStringLiteral("quitWaitWindow.lines"))
                         ->text()
                         .split(QLatin1Char('\n'));
    });
    test::QuitEnding ending(quit);
    // What the menus' Quit Stowlark sends the application.
    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
    EXPECT_TRUE(model.isQuitting());
    ASSERT_TRUE(test::waitFor([&] { return ending.allEnded.has_value(); }, 2min));
    std::cout << "Quit waited " << ending.waited.count() << " ms for two backups\n";

    EXPECT_TRUE(*ending.allEnded);
    EXPECT_GE(ending.waited, standInHoldOff) << "Quit ended before restic did";
    // On a busy machine other work of the model (a refresh's reading of the history, say) may
    // still run as well, which the window rightly names after the backups.
    if (shownLines.size() == 3) {
        EXPECT_EQ(shownLines.takeLast(), QStringLiteral("Waiting for other work to end…"));
    }
    EXPECT_EQ(shownLines, (QStringList{QStringLiteral("Stopping the backup to “First”…"),
                                       QStringLiteral("Stopping the backup to “Second”…")}));
    expectEveryBackupStopped(model, destinations);
}

/// SignalsCase is signals to end the program sent one after another, `apart` between each.
struct SignalsCase {
    const char* label;
    std::vector<int> sent;
    std::chrono::milliseconds apart;
};

class QuitSignalsOrderTest : public QuitControllerTest,
                             public testing::WithParamInterface<SignalsCase> {};

// Signals to end the program, sent to the process with the handler the program installs, take
// Quit's path however many come and however close together: a session scope stopped by systemd
// sends SIGTERM and then SIGHUP at once. The event loop ends only once each restic has had its
// interrupt, ended and removed its lock, and each run is recorded as stopped.
TEST_P(QuitSignalsOrderTest, StopEveryBackupAsQuitDoesWhateverComesAfterTheFirst) {
    const auto& sent = GetParam().sent;
    const auto apart = GetParam().apart;
    writeStandIn();
    const auto destinations = configureTwoBackups(folder.path());
    // The handler leaves a signal the process started with ignored (nohup's SIGHUP).
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        std::signal(signal, SIG_DFL);
    }
    // As the program does: kept from before the work starts, taken once the loop runs.
    QuitSignals quitSignals;
    AppDelegate delegate(servicesWithStandIn());
    delegate.finishLaunching();
    auto& model = *delegate.model();
    ASSERT_NO_FATAL_FAILURE(startBackups(model, destinations));
    test::QuitEnding ending(delegate.quitController());

    ASSERT_EQ(::kill(::getpid(), sent.front()), 0);
    // The time between the signals is what each case varies, as a session's end spaces them:
    // it waits for nothing of the program's, whose own signal is the loop's end below.
    const std::jthread later([&] {
        for (auto signal = sent.begin() + 1; signal != sent.end(); ++signal) {
            std::this_thread::sleep_for(apart);
            ::kill(::getpid(), *signal);
        }
    });
    quitSignals.listen();
    // Should the signals not quit, the loop still ends, with a code that fails the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(std::chrono::milliseconds(2min).count());
    EXPECT_EQ(QCoreApplication::exec(), 0);
    std::cout << GetParam().label << ": Quit waited " << ending.waited.count()
              << " ms for two backups\n";

    ASSERT_TRUE(ending.allEnded.has_value());
    EXPECT_TRUE(*ending.allEnded);
    EXPECT_GE(ending.waited, standInHoldOff) << "the loop ended before restic did";
    expectEveryBackupStopped(model, destinations);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitSignalsOrderTest,
    testing::Values(
        SignalsCase{"SIGTERM and SIGHUP back to back", {SIGTERM, SIGHUP}, 0ms},
        SignalsCase{"SIGTERM and SIGHUP 20 ms apart", {SIGTERM, SIGHUP}, 20ms},
        SignalsCase{"SIGTERM and SIGHUP 800 ms apart", {SIGTERM, SIGHUP}, 800ms},
        SignalsCase{"SIGHUP, SIGTERM and SIGINT 2.4 s apart", {SIGHUP, SIGTERM, SIGINT}, 2400ms}),
    test::byLabel<SignalsCase>);

/// displayReportVariable names the file a copy of this test program started on a display that
/// is then ended writes the folder of its backups in, once they run.
constexpr const char* displayReportVariable = "STOWLARK_TEST_DISPLAY_REPORT";

// The copy that TheDisplaysEndStopsEveryBackupAsQuitDoes starts on a display of its own: two
// backups, then the event loop, until the display goes.
TEST_F(QuitControllerTest, BacksUpOnADisplayThatEnds) {
    const auto report = qEnvironmentVariable(displayReportVariable);
    if (report.isEmpty()) {
        GTEST_SKIP() << "run by TheDisplaysEndStopsEveryBackupAsQuitDoes in a process of its own";
    }
    writeStandIn();
    const auto destinations = configureTwoBackups(folder.path());
    AppDelegate delegate(servicesWithStandIn());
    delegate.finishLaunching();
    const QuitOnDisplayLoss displayLoss(delegate.quitController());
    ASSERT_NO_FATAL_FAILURE(startBackups(*delegate.model(), destinations));
    // Left for the test that started this copy, which removes it: this process never returns.
    test::writeFile(
        folder / "report.part",
        Json{{"folder", folder.path().string()}, {"destinations", destinations}}.dump());
    std::filesystem::rename(folder / "report.part", report.toStdString());
    QApplication::exec();
    ADD_FAILURE() << "the event loop ended with the display still there";
}

// The display's end (the X server gone, as at an X11 logout) during two backups: the program
// stops each as Quit does, records both runs as stopped and leaves no lock and no restic, and
// ends with the status Qt gives it.
TEST_F(QuitControllerTest, TheDisplaysEndStopsEveryBackupAsQuitDoes) {
    if (!qEnvironmentVariable(displayReportVariable).isEmpty()) {
        GTEST_SKIP();
    }
    QProcess display;
    display.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    ASSERT_TRUE(display.waitForStarted(120'000)) << "Xvfb, from install-deps, did not start";
    // Xvfb writes its display's number once it accepts clients.
    while (!display.canReadLine() && display.waitForReadyRead(120'000)) {
    }
    const auto number = QString::fromLatin1(display.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty());

    const auto report = folder / "report";
    QProcess copy;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(displayReportVariable),
                       QString::fromStdString(report.string()));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(QStringLiteral("/proc/self/exe"),
               {QStringLiteral("--gtest_filter=QuitControllerTest.BacksUpOnADisplayThatEnds")});
    ASSERT_TRUE(copy.waitForStarted(120'000));
    ASSERT_TRUE(test::waitFor(
        [&] { return std::filesystem::exists(report) || copy.state() == QProcess::NotRunning; },
        4min));
    ASSERT_TRUE(std::filesystem::exists(report)) << "the copy ended before its backups ran";
    const auto ran = Json::parse(test::readFile(report));
    const std::filesystem::path copyFolder = ran.at("folder").get<std::string>();

    display.kill();
    ASSERT_TRUE(display.waitForFinished(120'000));
    ASSERT_TRUE(copy.waitForFinished(std::chrono::milliseconds(2min).count()));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 1);

    expectEveryResticStopped(HistoryStore(copyFolder / "support" / "history.sqlite"),
                             ran.at("destinations").get<std::vector<Repository>>());
    std::filesystem::remove_all(copyFolder);
}

} // namespace
} // namespace stowlark
