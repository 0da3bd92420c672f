// Runs the program does not live to end: a copy of the application killed during its backups,
// as the kernel's out-of-memory killer or a crash ends it, and the next start after it.
#include "app/screens/proof/ProofContent.hpp"
#include "core/history/InterruptedRuns.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Hostname.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QProcess>
#include <csignal>
#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

class AppModelInterruptedRunTest : public test::ModelFixture {
protected:
    void SetUp() override {
        // The restic that a killed copy leaves becomes this process's child, to be reaped here:
        // until it is, it counts as running, and its lock is not stale for restic's unlock.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    /// writeStandIn writes a restic that runs the real one for every command but a backup that
    /// is not a dry run (the engine access probe's dry run stays restic's own). That backup is
    /// restic's own as well, in the process the engine started, but of its standard input,
    /// which nothing ever writes: it takes its lock and holds it until it is killed. Beside the
    /// repository it leaves its process's identifier. No restic waits on demand with its lock
    /// taken, so this one stands in.
    void writeStandIn() const {
        test::writeFile(standIn, fmt::format(R"(#!/bin/bash
backup=
for argument in "$@"; do
    case "$argument" in
    --dry-run) exec '{0}' "$@" ;;
    backup) backup=1 ;;
    esac
done
if [ -z "$backup" ]; then
    exec '{0}' "$@"
fi
arguments=()
repository=
previous=
for argument in "$@"; do
    if [ "$argument" = -- ]; then
        break
    fi
    if [ "$previous" = --repo ]; then
        repository=$argument
    fi
    arguments+=("$argument")
    previous=$argument
done
echo $$ > "$repository.restic-process"
mkfifo "$repository.never-written"
exec '{0}' "${{arguments[@]}}" --stdin <>"$repository.never-written"
)",
                                             test::resticExecutable));
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    }

    static std::filesystem::path repositoryFolder(const Repository& destination) {
        return destination.backend.resticLocation();
    }

    /// holdsLock is whether the repository holds a finished lock file: restic 0.18 writes one
    /// under a temporary name first, which a restic killed meanwhile leaves and no restic reads.
    static bool holdsLock(const Repository& destination) {
        return !test::lockFiles(repositoryFolder(destination)).empty();
    }

    /// killCopyDuringBackups starts a copy of the application that backs up to every
    /// destination, waits until each backup's restic holds its lock and the copy's runs are on
    /// record as open, kills the copy with SIGKILL, and returns once the copy and every restic,
    /// killed with it, have ended and been reaped.
    void killCopyDuringBackups(const std::vector<Repository>& destinations) {
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(STOWLARK_BACKUP_UNTIL_KILLED),
                   {QString::fromStdString(folder.path().string()),
                    QString::fromStdString(standIn.string())});
        ASSERT_TRUE(copy.waitForStarted());
        const auto resticOf = [](const Repository& destination) {
            const auto file = repositoryFolder(destination).string() + ".restic-process";
            // Whole once its line has ended.
            const auto text = std::filesystem::exists(file) ? test::readFile(file) : "";
            return text.ends_with('\n') ? std::stoi(text) : 0;
        };
        ASSERT_TRUE(test::waitFor(
            [&] {
                return copy.state() == QProcess::Running &&
                       std::ranges::all_of(destinations,
                                           [&](const Repository& destination) {
                                               return resticOf(destination) > 0 &&
                                                      holdsLock(destination);
                                           }) &&
                       HistoryStore(support / "history.sqlite").openRuns().size() == 2;
            },
            2min));
        ASSERT_EQ(::kill(static_cast<pid_t>(copy.processId()), SIGKILL), 0);
        ASSERT_TRUE(copy.waitForFinished());
        // Every process the copy left, its backups' restic and any other it ran (the engine
        // access probe's), is now this process's child: reaped, none counts as running.
        ASSERT_TRUE(test::waitFor(
            [] {
                pid_t reaped = 0;
                while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
                }
                return reaped < 0 && errno == ECHILD;
            },
            2min));
    }

    std::filesystem::path standIn = folder / "restic-stand-in";
};

// SIGKILL during two backups: the next start shows both on record as interrupted, in the
// history and the Log, counted as neither a success nor a failure; it removes the locks their
// restic left before any run needs the repositories, and the next backups succeed at their
// first attempt.
TEST_F(AppModelInterruptedRunTest, BackupsKilledWithTheProgramAreInterruptedAndLeaveNoLock) {
    writeStandIn();
    const auto destinations = configureTwoBackups(folder.path());
    ASSERT_NO_FATAL_FAILURE(killCopyDuringBackups(destinations));
    for (const auto& destination : destinations) {
        EXPECT_TRUE(holdsLock(destination)) << destination.name << ": the killed restic's lock";
    }

    const auto model = makeModel();
    for (const auto& destination : destinations) {
        SCOPED_TRACE(destination.name);
        const auto run = model->history().lastRun(RunKind::backup, destination.id);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->outcome, RunOutcome::interrupted);
        EXPECT_EQ(verdictOf(*run), RunVerdict::interrupted);
        EXPECT_EQ(run->sourceSetID, model->state().sourceSets.front().id.description());
        EXPECT_TRUE(std::ranges::any_of(model->state().recentActivity,
                                        [&](const RunRecord& shown) { return shown == *run; }));
        const auto proof = proofEntries(model->history(), destination.id);
        ASSERT_EQ(proof.size(), 1U);
        EXPECT_EQ(proof.front().verdict, RunVerdict::interrupted);
        EXPECT_TRUE(proof.front().sentence.ends_with(" was interrupted: Stowlark ended before it "
                                                     "finished."))
            << proof.front().sentence;
        EXPECT_EQ(model->history().consecutiveFailureCount(destination.id), 0);
        EXPECT_EQ(model->history().lastSuccessfulBackup(destination.id), std::nullopt);
        const auto lines = logMessages(*model, "backup");
        EXPECT_NE(std::ranges::find(lines, interruptedLine(RunKind::backup, destination.name)),
                  lines.end());
    }
    EXPECT_TRUE(model->history().openRuns().empty());

    // The engine access probe that the start runs beside takes a lock of its own meanwhile.
    ASSERT_TRUE(test::waitFor(
        [&] { return !model->owesLockRemoval() && !model->isProbingEngineAccess(); }, 2min));
    const auto removals = logMessages(*model, "destinations");
    for (const auto& destination : destinations) {
        SCOPED_TRACE(destination.name);
        EXPECT_FALSE(holdsLock(destination));
        EXPECT_NE(
            std::ranges::find(removals, fmt::format("Removed the lock that “{}” left on “{}”.",
                                                    Hostname::current(), destination.name)),
            removals.end());
    }

    model->backUpNow(std::nullopt);
    // The mark of a running backup goes with the refresh that reads its record.
    ASSERT_TRUE(test::waitFor(
        [&] {
            const auto& state = model->state();
            return state.runningRepositories.empty() &&
                   std::ranges::all_of(destinations, [&](const Repository& destination) {
                       return state.lastBackupByRepository.contains(destination.id);
                   });
        },
        2min));
    for (const auto& destination : destinations) {
        SCOPED_TRACE(destination.name);
        const auto run = model->history().lastRun(RunKind::backup, destination.id);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->outcome, RunOutcome::succeeded);
        EXPECT_EQ(run->attemptCount, 1);
        EXPECT_FALSE(holdsLock(destination));
    }
}

} // namespace
} // namespace stowlark
