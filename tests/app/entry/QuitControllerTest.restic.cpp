#include "app/entry/QuitController.hpp"

#include "app/entry/QuitSignals.hpp"
#include "app/entry/QuitWaitContent.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <iostream>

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
        sleep 86400 & idle=$!
        wait "$idle"
    fi
done
exec '{}' "$@"
)",
                                             standInHoldOff.count(), test::resticExecutable));
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    }

    AppDelegate::Services servicesWithStandIn() { return servicesRunning(standIn); }

    /// configureTwoBackups configures, under the folder, two destinations backed up by hand
    /// from one folder set, and makes their repositories.
    std::vector<Repository> configureTwoBackups(const std::filesystem::path& under) {
        const auto source = under / "source";
        test::writeFile(source / "file.txt", "contents");
        const std::vector destinations{folderDestination("First", under / "first"),
                                       folderDestination("Second", under / "second")};
        auto everything = sourceSet("Everything", {destinations[0].id, destinations[1].id},
                                    BackupSchedule::manual());
        everything.paths = {source.string()};
        configure(destinations, {everything});
        ResticDriver driver(test::resticExecutable, under / "setup-cache");
        for (const auto& destination : destinations) {
            driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        }
        return destinations;
    }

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

    /// expectEveryBackupStopped expects that each restic has ended, with its process group,
    /// and left no lock, that each run is recorded as stopped, and that nothing starts now.
    void expectEveryBackupStopped(AppModel& model, const std::vector<Repository>& destinations) {
        for (const auto& destination : destinations) {
            SCOPED_TRACE(destination.name);
            EXPECT_FALSE(std::filesystem::exists(standInFile(destination, "stand-in.lock")));
            EXPECT_TRUE(std::filesystem::is_empty(
                std::filesystem::path(destination.backend.resticLocation()) / "locks"))
                << "restic's own lock";
            const int group = std::stoi(test::readFile(standInFile(destination, "stand-in.group")));
            EXPECT_EQ(::kill(-group, 0), -1) << "restic left running";
            const auto run = model.history().lastRun(RunKind::backup, destination.id);
            ASSERT_TRUE(run.has_value());
            EXPECT_EQ(run->outcome, RunOutcome::canceled);
        }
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
    std::optional<bool> allEnded;
    std::chrono::milliseconds waited{};
    QObject::connect(&quit, &QuitController::finished,
                     [&](bool ended, std::chrono::milliseconds time) {
                         allEnded = ended;
                         waited = time;
                     });
    // What the menus' Quit Stowlark sends the application.
    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
    EXPECT_TRUE(model.isQuitting());
    ASSERT_TRUE(test::waitFor([&] { return allEnded.has_value(); }, 2min));
    std::cout << "Quit waited " << waited.count() << " ms for two backups\n";

    EXPECT_TRUE(*allEnded);
    EXPECT_GE(waited, standInHoldOff) << "Quit ended before restic did";
    // On a busy machine other work of the model (a refresh's reading of the history, say) may
    // still run as well, which the window rightly names after the backups.
    if (shownLines.size() == 3) {
        EXPECT_EQ(shownLines.takeLast(), QStringLiteral("Waiting for other work to end…"));
    }
    EXPECT_EQ(shownLines, (QStringList{QStringLiteral("Stopping the backup to “First”…"),
                                       QStringLiteral("Stopping the backup to “Second”…")}));
    expectEveryBackupStopped(model, destinations);
}

// A signal to end the program (a logout's SIGTERM, a closed terminal's SIGHUP), sent to the
// process with the handler the program installs, takes Quit's path: the event loop ends only
// once each restic has had its interrupt, ended and removed its lock, and each run is recorded
// as stopped.
TEST_F(QuitControllerTest, ASignalToEndStopsEveryBackupAsQuitDoes) {
    writeStandIn();
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto destinations = configureTwoBackups(folder / std::to_string(signal));
        // The handler leaves a signal the process started with ignored (nohup's SIGHUP).
        std::signal(signal, SIG_DFL);
        // As the program does: kept from before the work starts, taken once the loop runs.
        QuitSignals quitSignals;
        AppDelegate delegate(servicesWithStandIn());
        delegate.finishLaunching();
        auto& model = *delegate.model();
        ASSERT_NO_FATAL_FAILURE(startBackups(model, destinations));
        std::optional<bool> allEnded;
        std::chrono::milliseconds waited{};
        QObject::connect(&delegate.quitController(), &QuitController::finished,
                         [&](bool ended, std::chrono::milliseconds time) {
                             allEnded = ended;
                             waited = time;
                         });

        ASSERT_EQ(::kill(::getpid(), signal), 0);
        quitSignals.listen();
        // Should the signal not quit, the loop still ends, with a code that fails the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(std::chrono::milliseconds(2min).count());
        EXPECT_EQ(QCoreApplication::exec(), 0);
        std::cout << strsignal(signal) << ": Quit waited " << waited.count()
                  << " ms for two backups\n";

        ASSERT_TRUE(allEnded.has_value());
        EXPECT_TRUE(*allEnded);
        EXPECT_GE(waited, standInHoldOff) << "the loop ended before restic did";
        expectEveryBackupStopped(model, destinations);
    }
}

} // namespace
} // namespace stowlark
