#include "app/entry/QuitController.hpp"

#include "app/entry/QuitWaitContent.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QEvent>
#include <QLabel>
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
    /// backup marks the repository with a lock file of its own, says it has begun, and goes on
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

    AppDelegate::Services servicesWithStandIn() {
        auto services = this->services([](AppModel&) { return nullptr; });
        services.makeModel = [this](std::shared_ptr<NotificationPresenting> notifier) {
            auto settings = options();
            settings.resticExecutable = standIn;
            return std::make_unique<AppModel>(std::move(notifier), std::move(settings));
        };
        return services;
    }

    std::filesystem::path standIn = folder / "restic-stand-in";
};

// Quit interrupts every backup as restic's own interrupt does and ends the event loop only once
// each restic has ended, removed its lock and had its run recorded as stopped, however long
// restic takes within its grace; past a second, a window says what Quit waits for.
TEST_F(QuitControllerTest, QuitStopsEveryBackupAndRecordsItBeforeTheProgramEnds) {
    writeStandIn();
    const auto source = folder / "source";
    test::writeFile(source / "file.txt", "contents");
    const std::vector destinations{folderDestination("First", folder / "first"),
                                   folderDestination("Second", folder / "second")};
    auto everything =
        sourceSet("Everything", {destinations[0].id, destinations[1].id}, BackupSchedule::manual());
    everything.paths = {source.string()};
    configure(destinations, {everything});
    ResticDriver driver(test::resticExecutable, folder / "setup-cache");
    for (const auto& destination : destinations) {
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
    }
    const auto standInLock = [](const Repository& destination) {
        return std::filesystem::path(destination.backend.resticLocation()) / "stand-in.lock";
    };

    AppDelegate delegate(servicesWithStandIn());
    delegate.finishLaunching();
    auto& model = *delegate.model();
    ASSERT_TRUE(test::waitFor([&] { return model.state().historyRead; }));
    model.backUpNow(std::nullopt);
    ASSERT_TRUE(test::waitFor(
        [&] {
            return std::ranges::all_of(destinations, [&](const Repository& destination) {
                return std::filesystem::exists(standInLock(destination));
            });
        },
        2min));

    // The engine access probe a refresh started ends first: its restic is other work that
    // the window would rightly name too.
    ASSERT_TRUE(test::waitFor([&] { return !model.isProbingEngineAccess(); }, 2min));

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
    for (const auto& destination : destinations) {
        SCOPED_TRACE(destination.name);
        EXPECT_FALSE(std::filesystem::exists(standInLock(destination)));
        const auto run = model.history().lastRun(RunKind::backup, destination.id);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->outcome, RunOutcome::canceled);
    }
    // Nothing starts once Quit began.
    ASSERT_TRUE(test::waitFor([&] { return model.state().runningRepositories.empty(); }));
    model.backUpNow(std::nullopt);
    EXPECT_TRUE(model.state().runningRepositories.empty());
}

} // namespace
} // namespace stowlark
