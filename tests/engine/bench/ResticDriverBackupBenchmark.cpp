// Backs up 20,000 small files and 200 MiB of larger ones, all random, into fresh local
// repositories: through the driver, and by restic alone with the same arguments, the same
// environment and the password through the same FIFO command. The two alternate, a few
// rounds in one run, after one unmeasured warm-up; reported are each side's wall time, their
// ratio, the peak memory of this process (the driver) and, apart, that of its children.

#include "engine/driver/ResticDriver.hpp"
#include "tests/engine/bench/BackupSource.hpp"
#include "tests/engine/bench/ResticAlone.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/resource.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

using bench::largeFileCount;
using bench::smallFileCount;
using bench::writeSource;

constexpr int rounds = 8;
constexpr const char* password = "benchmark password";
const std::vector<std::string> tags{"benchmark"};
const std::string host = "benchmark-host";

using test::secondsSince;

// Workspace holds the source tree, an empty repository to copy for every run, and one
// fresh repository and cache folder per run.
class Workspace {
public:
    Workspace() {
        writeSource(source());
        ResticDriver driver(test::resticExecutable, folder_ / "template-cache");
        driver.initializeRepository({emptyRepository().string(), password, {}});
    }

    fs::path source() const { return folder_ / "source"; }
    /// driverCache is the driver's own cache folder, which every run's flag overrides.
    fs::path driverCache() const { return folder_ / "driver-cache"; }

    // freshRun gives the repository and cache folder of the next run.
    std::pair<fs::path, fs::path> freshRun() {
        const auto run = folder_ / fmt::format("run-{}", runs_++);
        fs::create_directories(run / "cache");
        fs::copy(emptyRepository(), run / "repo", fs::copy_options::recursive);
        return {run / "repo", run / "cache"};
    }

private:
    fs::path emptyRepository() const { return folder_ / "empty-repo"; }

    test::TemporaryFolder folder_;
    int runs_ = 0;
};

// backupThroughDriver runs the backup as the application does.
double backupThroughDriver(ResticDriver& driver, const fs::path& source, const fs::path& repository,
                           const fs::path& cache) {
    auto options = driver.globalOptions();
    options.cacheDirectory = cache;
    driver.setGlobalOptions(options);
    const auto start = std::chrono::steady_clock::now();
    const auto result = driver.backup({repository.string(), password, {}}, {source.string()}, {},
                                      tags, host, false, false);
    const double seconds = secondsSince(start);
    if (result.wasIncomplete() || result.filesNew != smallFileCount + largeFileCount) {
        throw std::runtime_error("the driver's backup did not save every file");
    }
    return seconds;
}

// backupByResticAlone runs restic with the arguments and environment the driver would give
// it, its output going nowhere.
double backupByResticAlone(ResticDriver& driver, const fs::path& source, const fs::path& repository,
                           const fs::path& cache) {
    return bench::runResticAlone(
               driver,
               ResticCommand::backup({source.string()}, {}, tags, host, false, false, false),
               repository, cache, password, "> /dev/null")
        .wallSeconds;
}

double maxResidentMiB(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

void BM_BackupThroughDriverVersusResticAlone(benchmark::State& state) {
    Workspace workspace;
    ResticDriver driver(test::resticExecutable, workspace.driverCache());
    {
        auto [repository, cache] = workspace.freshRun();
        backupByResticAlone(driver, workspace.source(), repository, cache); // warm-up
    }
    double driverSeconds = 0;
    double resticSeconds = 0;
    // This process's own processor time while each side ran: what the driver itself costs,
    // apart from the noise of restic's wall time.
    double driverCpu = 0;
    double resticCpu = 0;
    for (auto _ : state) {
        // Each side backs up into a fresh repository of its own.
        const auto backUp = [&](auto backup, double& seconds, double& cpu, const char* side,
                                int round) {
            auto [repository, cache] = workspace.freshRun();
            const double cpuBefore = bench::cpuSeconds(RUSAGE_SELF);
            const double taken = backup(driver, workspace.source(), repository, cache);
            seconds += taken;
            cpu += bench::cpuSeconds(RUSAGE_SELF) - cpuBefore;
            fmt::print("round {} {} {:.3f} s\n", round, side, taken);
            fs::remove_all(repository.parent_path());
        };
        bench::alternate(
            rounds,
            [&](int round) {
                backUp(backupByResticAlone, resticSeconds, resticCpu, "restic alone  ", round);
            },
            [&](int round) {
                backUp(backupThroughDriver, driverSeconds, driverCpu, "through driver", round);
            });
        state.SetIterationTime(driverSeconds);
    }
    state.counters["driver_s"] = driverSeconds / rounds;
    state.counters["restic_alone_s"] = resticSeconds / rounds;
    state.counters["ratio"] = driverSeconds / resticSeconds;
    state.counters["driver_self_cpu_s"] = driverCpu / rounds;
    state.counters["alone_self_cpu_s"] = resticCpu / rounds;
    state.counters["self_maxrss_MiB"] = maxResidentMiB(RUSAGE_SELF);
    state.counters["children_maxrss_MiB"] = maxResidentMiB(RUSAGE_CHILDREN);
}

BENCHMARK(BM_BackupThroughDriverVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
