// Assesses the health of 10 destinations from a history of 100,000 runs, 20,000 checks and
// 20,000 drills, the history queries included, as each refresh does; and builds their 30-day
// proof timelines from the records of the window. Each round alternates with a reference, one
// plain read of every run row, so that the ratio holds on a busy machine.

#include "proof/health/HealthInputsReading.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/timeline/ProofTimeline.hpp"

#include "tests/support/LargeHistory.hpp"

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

namespace stowlark {
namespace {

using test::LargeHistory;

double secondsOf(const auto& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::vector<Repository> destinations(const LargeHistory& history) {
    std::vector<Repository> repositories;
    for (std::size_t i = 0; i < history.repositories.size(); ++i) {
        Repository repository;
        repository.id = history.repositories[i];
        repository.name = fmt::format("Destination {}", i);
        repository.backend = RepositoryBackend::localFolder(fmt::format("/srv/backup/{}", i));
        repository.structureCheckIntervalDays = 7;
        repository.readDataCheckIntervalDays = 30;
        repository.restoreDrillIntervalDays = 14;
        repositories.push_back(repository);
    }
    return repositories;
}

// readEveryRun is the reference: one pass over all run rows through SQLite alone.
std::int64_t readEveryRun(SQLite::Database& database) {
    return database.execAndGet("SELECT SUM(bytesAdded) FROM run").getInt64();
}

// runRounds times work and the reference alternately, and reports both and their ratio.
void runRounds(benchmark::State& state, const auto& work) {
    auto& history = LargeHistory::shared();
    SQLite::Database reference(history.path.string(), SQLite::OPEN_READONLY);
    work();
    readEveryRun(reference); // warm both up
    double workSeconds = 0;
    double referenceSeconds = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const double seconds = secondsOf(work);
        referenceSeconds += secondsOf([&] { benchmark::DoNotOptimize(readEveryRun(reference)); });
        workSeconds += seconds;
        ++rounds;
        state.SetIterationTime(seconds);
    }
    state.counters["ms"] = workSeconds / static_cast<double>(rounds) * 1000;
    state.counters["reference_ms"] = referenceSeconds / static_cast<double>(rounds) * 1000;
    state.counters["ratio"] = workSeconds / referenceSeconds;
}

void BM_AssessTenDestinations(benchmark::State& state) {
    auto& history = LargeHistory::shared();
    const auto repositories = destinations(history);
    const HealthMonitor monitor(std::make_shared<TestClock>(LargeHistory::now));
    runRounds(state, [&] {
        for (const auto& repository : repositories) {
            const auto inputs = readHealthInputs(repository, *history.store, {});
            benchmark::DoNotOptimize(monitor.assess(inputs));
        }
    });
}
BENCHMARK(BM_AssessTenDestinations)->UseManualTime()->Unit(benchmark::kMillisecond);

// The timelines' own work over records already read: 14,400 runs in the 30-day window.
void BM_BuildTenProofTimelines(benchmark::State& state) {
    auto& history = LargeHistory::shared();
    const Date windowStart = LargeHistory::now - std::chrono::days(30);
    const Calendar calendar("Europe/Berlin");
    struct Records {
        std::vector<RunRecord> runs;
        std::vector<VerificationRecord> checks;
        std::vector<DrillRecord> drills;
    };
    std::vector<Records> perDestination;
    for (const auto& id : history.repositories) {
        perDestination.push_back({history.store->runs(windowStart, id),
                                  history.store->verifications(windowStart, id),
                                  history.store->drills(windowStart, id)});
    }
    runRounds(state, [&] {
        for (const auto& records : perDestination) {
            benchmark::DoNotOptimize(ProofTimeline::build(
                records.runs, records.checks, records.drills, 30, calendar, LargeHistory::now));
        }
    });
}
BENCHMARK(BM_BuildTenProofTimelines)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
