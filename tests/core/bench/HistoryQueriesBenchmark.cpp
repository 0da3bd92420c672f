// The history queries the health model runs on every refresh, and the opening of the
// database, on a history of 100,000 runs, 20,000 checks, 20,000 drills and 200,000 log
// lines across 10 destinations.

#include "core/history/HistoryStore.hpp"

#include "tests/support/LargeHistory.hpp"

#include <benchmark/benchmark.h>

namespace stowlark {
namespace {

using test::LargeHistory;

const Date windowStart = LargeHistory::now - std::chrono::days(30);

LargeHistory& history() {
    return LargeHistory::shared();
}

const RepositoryID& destination(benchmark::State& state) {
    return history().repositories[static_cast<std::size_t>(state.range(0))];
}

void BM_OpenDatabase(benchmark::State& state) {
    const auto& path = history().path;
    for (auto _ : state) {
        HistoryStore store(path);
        benchmark::DoNotOptimize(store);
    }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

void BM_RecentRunsOfAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(100, std::nullopt));
    }
}
BENCHMARK(BM_RecentRunsOfAll)->Unit(benchmark::kMillisecond);

void BM_RunsSinceWindowOfAll(benchmark::State& state) {
    for (auto _ : state) {
        const auto runs = history().store->runs(windowStart, std::nullopt);
        benchmark::DoNotOptimize(runs);
        state.counters["rows"] = static_cast<double>(runs.size());
    }
}
BENCHMARK(BM_RunsSinceWindowOfAll)->Unit(benchmark::kMillisecond);

void BM_LastSuccessfulBackup(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastSuccessfulBackup(destination(state)));
    }
}
BENCHMARK(BM_LastSuccessfulBackup)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ConsecutiveFailureCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->consecutiveFailureCount(destination(state)));
    }
}
BENCHMARK(BM_ConsecutiveFailureCount)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastStructureCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::structureCheck, destination(state)));
    }
}
BENCHMARK(BM_LastStructureCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDataCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::dataCheck, destination(state)));
    }
}
BENCHMARK(BM_LastDataCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDrill(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastDrill(destination(state)));
    }
}
BENCHMARK(BM_LastDrill)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(windowStart, destination(state)));
    }
}
BENCHMARK(BM_VerificationsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->drills(windowStart, destination(state)));
    }
}
BENCHMARK(BM_DrillsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

// The history screen and the log screen, read when they are shown.
void BM_RecentRunsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(30, destination(state)));
    }
}
BENCHMARK(BM_RecentRunsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(destination(state), 24));
    }
}
BENCHMARK(BM_VerificationsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LogEntries(benchmark::State& state) {
    const auto level = allLogLevels[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->logEntries(std::nullopt, level, 1000));
    }
}
BENCHMARK(BM_LogEntries)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
