// Backs up 20,000 small files and 200 MiB of larger ones, all random, into fresh local
// repositories: through the backup engine (its turn in the run queue, the local-snapshot
// step, the attempt with progress relayed, the run record and log lines), and by restic alone
// with the same arguments, the same environment and the password through the same FIFO
// command. The two alternate, a few rounds in one run, after one unmeasured warm-up; reported
// are each side's wall time and their ratio.

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "tests/engine/bench/BackupSource.hpp"
#include "tests/engine/bench/ResticAlone.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

constexpr int rounds = 6;
constexpr const char* password = "benchmark password";
const std::string host = "benchmark-host";

using test::secondsSince;

// Workspace holds the source tree, an empty repository to copy for every run, one fresh
// repository and cache folder per run, and the engine with everything it works with.
class Workspace {
public:
    Workspace() {
        bench::writeSource(source());
        driver->initializeRepository({emptyRepository().string(), password, {}});
        sourceSet.id = SourceSetID::random();
        sourceSet.name = "Benchmark";
        sourceSet.paths = {source().string()};
    }

    fs::path source() const { return folder_ / "source"; }

    // freshRun is a destination with a repository of its own, and its cache folder.
    std::pair<Repository, fs::path> freshRun() {
        const auto run = folder_ / fmt::format("run-{}", runs_++);
        fs::create_directories(run / "cache");
        fs::copy(emptyRepository(), run / "repo", fs::copy_options::recursive);
        Repository repository;
        repository.id = RepositoryID::random();
        repository.name = "Benchmark destination";
        repository.backend = RepositoryBackend::localFolder((run / "repo").string());
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        return {repository, run / "cache"};
    }

    /// useCache points the driver's runs at the run's cache folder.
    void useCache(const fs::path& cache) {
        auto options = driver->globalOptions();
        options.cacheDirectory = cache;
        driver->setGlobalOptions(options);
    }

private:
    fs::path emptyRepository() const { return folder_ / "empty-repo"; }

    test::TemporaryFolder folder_;
    int runs_ = 0;

public:
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder_ / "driver-cache");
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder_ / "history.sqlite");
    std::shared_ptr<SnapshotService> snapshots = std::make_shared<SnapshotService>(
        folder_ / "snapshot", folder_ / "snapshots-in-flight.json",
        std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots), 1);
    BackupEngine engine{driver,
                        std::make_shared<RepositoryResolver>(credentials),
                        history,
                        std::make_shared<BackupQueue>(2),
                        snapshots,
                        StaleLockDetector(host, isProcessAlive),
                        std::make_shared<SystemClock>(),
                        RetryPolicy::standard(),
                        host};
    SourceSet sourceSet;
};

// backupThroughEngine runs the backup as the application does, progress included.
double backupThroughEngine(Workspace& workspace, const Repository& repository,
                           const fs::path& cache) {
    workspace.useCache(cache);
    std::atomic<long> progressCalls = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto report = workspace.engine.backUp(workspace.sourceSet, repository, true,
                                                [&](const OperationProgress&) { ++progressCalls; });
    const double seconds = secondsSince(start);
    if (report.outcome != RunOutcome::succeeded ||
        report.filesNew != bench::smallFileCount + bench::largeFileCount) {
        throw std::runtime_error("the engine's backup did not save every file");
    }
    return seconds;
}

// backupByResticAlone runs restic with the arguments and environment the engine would give
// it, its output going nowhere.
double backupByResticAlone(Workspace& workspace, const Repository& repository,
                           const fs::path& cache) {
    const auto mode = ConsistencyMode::liveFilesystem(NoSnapshotBackend::noLocalSnapshots);
    const auto command = BackupEngine::backupCommand(
        workspace.sourceSet, workspace.sourceSet.paths,
        workspace.snapshots->excludes(workspace.sourceSet.excludes, mode), host);
    return bench::runResticAlone(*workspace.driver, command, repository.resticLocation(), cache,
                                 password, "> /dev/null")
        .wallSeconds;
}

void BM_BackupThroughEngineVersusResticAlone(benchmark::State& state) {
    Workspace workspace;
    {
        auto [repository, cache] = workspace.freshRun();
        backupByResticAlone(workspace, repository, cache); // warm-up
    }
    double engineSeconds = 0;
    double resticSeconds = 0;
    for (auto _ : state) {
        // Each side backs up into a fresh repository of its own.
        const auto backUp = [&](auto backup, double& seconds, const char* side, int round) {
            auto [repository, cache] = workspace.freshRun();
            const double taken = backup(workspace, repository, cache);
            seconds += taken;
            fmt::print("round {} {} {:.3f} s\n", round, side, taken);
            fs::remove_all(fs::path(repository.resticLocation()).parent_path());
        };
        bench::alternate(
            rounds,
            [&](int round) { backUp(backupByResticAlone, resticSeconds, "restic alone  ", round); },
            [&](int round) {
                backUp(backupThroughEngine, engineSeconds, "through engine", round);
            });
        state.SetIterationTime(engineSeconds);
    }
    state.counters["engine_s"] = engineSeconds / rounds;
    state.counters["restic_alone_s"] = resticSeconds / rounds;
    state.counters["ratio"] = engineSeconds / resticSeconds;
    fmt::print("ratio (engine / restic alone): {:.3f}\n", engineSeconds / resticSeconds);
}

BENCHMARK(BM_BackupThroughEngineVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
