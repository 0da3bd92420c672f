// The Dashboard, shown at 900×700 over 10 destinations and a history of 100,000 runs, 20,000
// checks and 20,000 drills, watched on the GUI thread by a 5 ms timer while the model publishes
// a refresh: the longest stretch the thread runs between two turns of its event loop must stay
// within a 16 ms frame. Measured, round by round: the first reading of the history published
// while the Dashboard is up (a fresh model, the Dashboard shown before its reading lands), and
// a later refresh whose content changed (a run added to the history, the clock moved on to its
// end, the model refreshed). Each measurement lasts until the Dashboard has said that it shows
// what was published and painted it, and 300 ms more for the work it left for later; the first
// reading is watched from its publication on, whether it lands before the first paint or after.
// Beside the stretch, the processor time of the Dashboard's own listeners to the publication,
// timed directly: the turn that publishes, where the turns the Dashboard takes after it count in
// the stretch only. The reference is
// the same watch over the event loop left idle for a second in each round: what the machine
// alone does to the thread. Each stretch is printed with its ratio to the reference's.

#include "app/model/AppModel.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/LargeHistory.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace stowlark {
namespace {

using test::LargeHistory;

constexpr int rounds = 6;

/// Bench is a model over the shared history with its Dashboard, and the most processor time the
/// Dashboard's listeners took on one of the model's publications since it was last reset.
struct Bench {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(LargeHistory::now);
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DashboardView> view;
    bench::Painted painted;
    qint64 listenersStarted = 0;
    double listenersSeconds = 0;
    int publications = 0;
    /// readWatch watches the GUI thread from the first reading's publication on.
    std::unique_ptr<bench::GuiThreadWatch> readWatch;
    /// readingsShown counts the Dashboard's readingShown; drawn is whether the event loop has
    /// since painted what the last left to paint (the last turn may have changed nothing).
    int readingsShown = 0;
    bool drawn = false;

    explicit Bench(LargeHistory& history) {
        const auto support = history.folder.path();
        bench::configurePaused(history);
        model = std::make_unique<AppModel>(
            std::make_shared<RecordingNotificationPresenter>(),
            bench::modelOptions(support, clock, std::make_shared<InMemoryCredentialStore>()));
        // Listeners run in the order they were connected: these two bracket the Dashboard's.
        QObject::connect(model.get(), &AppModel::stateChanged, [this] {
            if (!readWatch && model->state().historyRead) {
                readWatch = std::make_unique<bench::GuiThreadWatch>();
                readingsShown = 0;
            }
            listenersStarted = bench::threadTimes().running;
        });
        view = std::make_unique<DashboardView>(*model, SectionBinding{});
        QObject::connect(model.get(), &AppModel::stateChanged, [this] {
            listenersSeconds = std::max(
                listenersSeconds,
                static_cast<double>(bench::threadTimes().running - listenersStarted) / 1e9);
            ++publications;
        });
        QObject::connect(view.get(), &DashboardView::readingShown, [this] {
            ++readingsShown;
            drawn = false;
            // A timer runs once no posted event waits, the paint it asked for among them.
            QTimer::singleShot(1, view.get(), [this] { drawn = true; });
        });
        view->resize(900, 700);
        painted.watched = view.get();
    }
};

/// Side is the worst of the rounds of one measurement, the work left for the 300 ms after it
/// counted as its own.
struct Side {
    const char* name;
    bench::GuiThread screen;
    double listeners = 0;

    void add(const bench::Shown& watched, double listenersSeconds) {
        screen.add(watched);
        auto after = bench::idleGuiThread(0.3);
        after.seconds = 0;
        screen.add(after);
        listeners = std::max(listeners, listenersSeconds);
    }

    void report(benchmark::State& state, const char* key, const bench::GuiThread& idle) const {
        const double ratio = screen.longestRunning / idle.longestRunning;
        state.counters[fmt::format("{}_stretch_ms", key)] = screen.longestRunning * 1e3;
        state.counters[fmt::format("{}_listeners_ms", key)] = listeners * 1e3;
        state.counters[fmt::format("{}_ratio", key)] = ratio;
        fmt::print("{}:\n  screen: {}\n  idle:   {}\n  the Dashboard's listeners at most {:.1f} "
                   "ms\n  longest stretch {:.1f} ms, {:.1f} times the idle loop's\n",
                   name, screen.text(), idle.text(), listeners * 1e3, screen.longestRunning * 1e3,
                   ratio);
    }
};

void BM_DashboardRefresh(benchmark::State& state) {
    auto& history = LargeHistory::shared();
    Side first{"the history's first reading published while the Dashboard is shown", {}};
    Side showing{"the Dashboard shown before the history is read", {}};
    Side changed{"a refresh after a run was added, the Dashboard shown", {}};
    bench::GuiThread idle;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            idle.add(bench::idleGuiThread(1.0));
            Bench bench(history);
            QTimer::singleShot(0, [&] { bench.view->show(); });
            const auto shown = bench::waitUntil([&] { return bench.painted.count > 0; });
            // Where the reading was published before the first paint, that paint's stretch is the
            // reading's as well.
            if (!bench.model->state().historyRead) {
                showing.add(shown, 0);
            }
            bench::waitUntil([&] {
                return bench.readWatch && bench.readingsShown > 0 && bench.view->showsLatest() &&
                       bench.drawn && !bench.model->isRefreshing();
            });
            const auto read = bench.readWatch->stop();
            const double readListeners = bench.listenersSeconds;
            first.add(read, readListeners);

            // A run ends on one destination, failed or succeeded in turn, and the clock moves
            // on to its end: the verdict, a card, the timeline and the recent runs change.
            const auto& destination =
                history.repositories[static_cast<std::size_t>(round) % history.repositories.size()];
            const Date started = bench.clock->now() + std::chrono::minutes(1);
            const Date finished = started + std::chrono::minutes(2);
            bench.model->history().record(test::HistoryBuilder::run(
                destination, RunKind::backup,
                round % 2 == 0 ? RunOutcome::failed : RunOutcome::succeeded, started, finished));
            bench.clock->set(finished);
            const int publicationsBefore = bench.publications;
            bench.listenersSeconds = 0;
            bench.readingsShown = 0;
            QTimer::singleShot(0, [&] { bench.model->refresh(); });
            const auto refreshed = bench::waitUntil([&] {
                return bench.publications > publicationsBefore && !bench.model->isRefreshing() &&
                       bench.readingsShown > 0 && bench.view->showsLatest() && bench.drawn;
            });
            changed.add(refreshed, bench.listenersSeconds);
            fmt::print("round {}: shown {:.1f} ms stretch, first reading {:.1f} ms stretch ({:.1f} "
                       "ms listeners), changed "
                       "refresh {:.1f} ms stretch ({:.1f} ms listeners)\n",
                       round, shown.longestRunningSeconds * 1e3, read.longestRunningSeconds * 1e3,
                       readListeners * 1e3, refreshed.longestRunningSeconds * 1e3,
                       bench.listenersSeconds * 1e3);
        }
        state.SetIterationTime(changed.screen.seconds);
    }
    showing.report(state, "shown", idle);
    first.report(state, "first_reading", idle);
    changed.report(state, "changed_refresh", idle);
}

BENCHMARK(BM_DashboardRefresh)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
