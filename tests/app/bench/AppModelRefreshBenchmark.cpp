// Refreshes of the application model with 10 destinations over a history of 100,000 runs,
// 20,000 checks and 20,000 drills. The history is read and judged off the GUI thread; what the
// GUI thread does (the refresh's start, then publishing what was read) is its stall, which
// must stay under 50 ms so that the interface never stutters: the longest stall of all rounds
// is reported, as time on the wall and as the GUI thread's own processor time in it (on a
// busy machine the wall also counts the turns the thread waited for a processor). A round lasts
// from the refresh's start until it is published; the reference is the history reads the refresh
// makes, run alone in the same rounds, and the ratio is the model's own share on top of them.

#include "app/model/AppModel.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "proof/health/HealthInputs.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/timeline/ProofTimelineReading.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/support/LargeHistory.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace stowlark {
namespace {

using test::LargeHistory;

using test::secondsSince;

std::unique_ptr<AppModel> makeModel(LargeHistory& history) {
    const auto support = history.folder.path();
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        c.repositories.clear();
        for (std::size_t index = 0; index < history.repositories.size(); ++index) {
            c.repositories.push_back(history.destination(index, support));
        }
    });
    auto options = bench::modelOptions(support, std::make_shared<TestClock>(LargeHistory::now),
                                       std::make_shared<InMemoryCredentialStore>());
    return std::make_unique<AppModel>(std::make_shared<RecordingNotificationPresenter>(), options);
}

// historyReads are the reads one refresh makes, without the model: the newest runs, the
// timelines through a connection opened for them as the refresh opens one, and each
// destination's health inputs, one after another (the refresh reads the timelines beside the
// inputs, so on a machine with a processor to spare it can take less than these).
void historyReads(const HistoryStore& store, const std::filesystem::path& file,
                  const std::vector<Repository>& repositories, const Calendar& calendar) {
    benchmark::DoNotOptimize(store.recentRuns(100, std::nullopt));
    const auto now = LargeHistory::now;
    std::vector<RepositoryID> destinations;
    for (const auto& repository : repositories) {
        destinations.push_back(repository.id);
    }
    {
        const HistoryStore own(file, 2 * 1024);
        benchmark::DoNotOptimize(readProofTimelines(
            own, destinations, calendar.addingDays(-30, now).value_or(now), 30, calendar, now));
    }
    for (const auto& repository : repositories) {
        benchmark::DoNotOptimize(readHealthInputs(repository, store, DestinationConditions{}));
    }
}

// threadSeconds is the processor time the calling thread has had.
double threadSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void BM_Refresh(benchmark::State& state) {
    auto& history = LargeHistory::shared();
    const auto model = makeModel(history);
    std::vector<Repository> repositories;
    for (std::size_t index = 0; index < history.repositories.size(); ++index) {
        repositories.push_back(history.destination(index, history.folder.path()));
    }
    double fastestRefresh = 1e9, fastestReads = 1e9, slowestRefresh = 0, longestStall = 0;
    double longestWork = 0;
    for (auto _ : state) {
        // The GUI thread turns the event loop as fast as it can; the longest time between two
        // turns is the longest it was held.
        const auto start = std::chrono::steady_clock::now();
        auto turn = start;
        auto turnWork = threadSeconds();
        const auto held = [&] {
            const auto now = std::chrono::steady_clock::now();
            const auto work = threadSeconds();
            longestStall =
                std::max(longestStall, std::chrono::duration<double>(now - turn).count());
            longestWork = std::max(longestWork, work - turnWork);
            turn = now;
            turnWork = work;
        };
        model->refresh();
        held();
        while (model->isRefreshing()) {
            QCoreApplication::processEvents();
            held();
        }
        const double refresh = secondsSince(start);
        const auto readsStart = std::chrono::steady_clock::now();
        historyReads(*history.store, history.path, repositories, model->calendar());
        const double reads = secondsSince(readsStart);
        state.SetIterationTime(refresh);
        fastestRefresh = std::min(fastestRefresh, refresh);
        slowestRefresh = std::max(slowestRefresh, refresh);
        fastestReads = std::min(fastestReads, reads);
    }
    state.counters["longest_gui_stall_ms"] = longestStall * 1e3;
    state.counters["longest_gui_work_ms"] = longestWork * 1e3;
    state.counters["refresh_ms"] = fastestRefresh * 1e3;
    state.counters["slowest_refresh_ms"] = slowestRefresh * 1e3;
    state.counters["reads_ms"] = fastestReads * 1e3;
    state.counters["ratio"] = fastestRefresh / fastestReads;
    state.counters["days"] = static_cast<double>(model->state().timeline.days().size());
}
BENCHMARK(BM_Refresh)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
