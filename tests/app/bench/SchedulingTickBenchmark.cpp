// The scheduling tick over five destinations whose folders lie on a mount that never answers a
// free-space read (a network mount whose server is gone), against the same tick over five
// destinations whose reads answer at once, the reference. The tick runs on the GUI thread and
// must never wait for the file system: it judges from the free space the refreshes read on
// their own threads. Both models tick in turn, round by round, so that a change in the
// machine's load falls on both. A tick holds the GUI thread from its start to its end, so
// its wall time is the GUI thread's stretch; the thread's processor time in it is told too.
// The figures are the longest and the median tick of each side, and the ratios of the hung
// side's to the reference's.

#include "app/model/AppModel.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>

namespace stowlark {
namespace {

constexpr int destinationCount = 5;
constexpr int rounds = 50;

/// neverAnswers is a free-space read blocked for good in the kernel.
std::optional<std::int64_t> neverAnswers(const std::filesystem::path&) {
    std::promise<void>().get_future().wait();
    return std::nullopt;
}

std::optional<std::int64_t> answersAtOnce(const std::filesystem::path&) {
    return 1LL << 40;
}

/// makeModel is a model of five destinations backed up by hand, so that a tick walks each of
/// them and starts nothing, whose free space the given read tells.
std::unique_ptr<AppModel> makeModel(const std::filesystem::path& support,
                                    FreeSpaceReader::Read read) {
    const auto credentials = std::make_shared<InMemoryCredentialStore>();
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        SourceSet set;
        set.id = SourceSetID::random();
        set.name = "Documents";
        set.paths = {(support / "documents").string()};
        set.schedule = BackupSchedule::manual();
        for (int index = 0; index < destinationCount; ++index) {
            Repository repository;
            repository.id = RepositoryID::random();
            repository.name = fmt::format("Server {}", index);
            repository.backend = RepositoryBackend::localFolder(
                (support / fmt::format("server-{}", index)).string());
            repository.structureCheckIntervalDays = 7;
            repository.readDataCheckIntervalDays = 30;
            repository.readDataPercentage = 5;
            repository.restoreDrillIntervalDays = 14;
            credentials->setSecret("password", SecretKind::repositoryPassword, repository.id);
            c.repositories.push_back(repository);
            set.destinationIDs.push_back(repository.id);
        }
        c.sourceSets = {set};
    });
    auto options = bench::modelOptions(support, std::make_shared<SystemClock>(), credentials);
    options.freeSpace =
        std::make_shared<const FreeSpaceReader>(FreeSpaceReader::standardWait, std::move(read));
    auto model =
        std::make_unique<AppModel>(std::make_shared<RecordingNotificationPresenter>(), options);
    // The first reading waits out each hung read's wait, off the GUI thread.
    if (!test::waitForRefresh(*model)) {
        throw std::runtime_error("the first refresh was not published");
    }
    return model;
}

double threadMs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

/// Ticks are one side's ticks, in milliseconds.
struct Ticks {
    std::vector<double> wall;
    std::vector<double> running;

    void tick(AppModel& model) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadMs();
        model.runScheduledWork();
        running.push_back(threadMs() - cpu);
        wall.push_back(test::secondsSince(start) * 1e3);
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double longest() const { return *std::max_element(wall.begin(), wall.end()); }
    double longestRunning() const { return *std::max_element(running.begin(), running.end()); }

    std::string text(const char* name) const {
        return fmt::format("{}: tick median {:.2f} ms, longest {:.2f} ms (GUI thread running "
                           "{:.2f} ms at most), {} ticks",
                           name, median(wall), longest(), longestRunning(), wall.size());
    }
};

void BM_TickWithAHungMountVersusAnsweringOne(benchmark::State& state) {
    const test::TemporaryFolder hungFolder;
    const test::TemporaryFolder answeringFolder;
    const auto hung = makeModel(hungFolder.path(), neverAnswers);
    const auto answering = makeModel(answeringFolder.path(), answersAtOnce);
    QCoreApplication::processEvents(); // the first ticks
    Ticks hungTicks, answeringTicks;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            hungTicks.tick(*hung);
            QCoreApplication::processEvents();
            answeringTicks.tick(*answering);
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(Ticks::median(hungTicks.wall) / 1e3);
    }
    state.counters["hung_tick_median_ms"] = Ticks::median(hungTicks.wall);
    state.counters["hung_tick_longest_ms"] = hungTicks.longest();
    state.counters["reference_tick_median_ms"] = Ticks::median(answeringTicks.wall);
    state.counters["reference_tick_longest_ms"] = answeringTicks.longest();
    state.counters["longest_ratio"] = hungTicks.longest() / answeringTicks.longest();
    state.counters["longest_running_ratio"] =
        hungTicks.longestRunning() / answeringTicks.longestRunning();
    state.counters["median_ratio"] =
        Ticks::median(hungTicks.wall) / Ticks::median(answeringTicks.wall);
    fmt::print("{}\n{}\n", hungTicks.text("mount that never answers"),
               answeringTicks.text("mount that answers at once (reference)"));
    fmt::print("hung / reference: longest tick {:.2f} (running {:.2f}), median tick {:.2f}\n",
               hungTicks.longest() / answeringTicks.longest(),
               hungTicks.longestRunning() / answeringTicks.longestRunning(),
               Ticks::median(hungTicks.wall) / Ticks::median(answeringTicks.wall));
}
BENCHMARK(BM_TickWithAHungMountVersusAnsweringOne)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
