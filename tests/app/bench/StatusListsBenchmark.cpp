// The Log and Proof screens over a history of 100,000 runs, 20,000 checks, 20,000 drills and
// 200,000 log lines across 5 destinations, watched on the GUI thread by a 5 ms timer: the
// longest stretch the thread ran between two turns of its event loop must stay within a 16 ms
// frame. Measured, round by round: the Log opened (built, shown and its rows laid out), one
// line added while it is open (the model's change announced, the line read and shown), its
// level changed to "Errors only" and back; the Proof screen opened on the first destination,
// in a window already shown, the second destination picked (until the page shows it whole,
// its entries read), and a check of it kept and the model refreshed while it is open. Each
// measurement lasts until the screen shows what it was asked to, and 300 ms more for the work
// it left for later. The reference is the same watch over the event loop left idle for a
// second at the start of each round, before the screen is made: what the machine and the model
// alone do to the thread. Each stretch is printed with its ratio to the reference's.

#include "app/model/AppModel.hpp"
#include "app/screens/log/LogView.hpp"
#include "app/screens/proof/HealthView.hpp"
#include "app/screens/proof/ProofContent.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/LargeHistory.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <optional>

namespace stowlark {
namespace {

using test::LargeHistory;

/// rounds are the rounds of each measurement; the first opens each screen for the first time.
constexpr int rounds = 6;
constexpr int destinations = 5;

std::unique_ptr<AppModel> makeModel(LargeHistory& history) {
    const auto support = history.folder.path();
    bench::configurePaused(history);
    auto options = bench::modelOptions(support, std::make_shared<TestClock>(LargeHistory::now),
                                       std::make_shared<InMemoryCredentialStore>());
    return std::make_unique<AppModel>(std::make_shared<RecordingNotificationPresenter>(), options);
}

/// rowsLaidOut is whether the list has laid out its last row, which a batched layout does last.
bool rowsLaidOut(const QListView& list) {
    const int rows = list.model()->rowCount();
    return rows > 0 && !list.visualRect(list.model()->index(rows - 1, 0)).isEmpty();
}

/// Side is the worst of the rounds of one measurement. A measurement ends when the screen
/// shows what it was asked to; the work it leaves for later turns of the event loop (a layout,
/// a paint) is watched for 300 ms more and counts as its own.
struct Side {
    const char* name;
    bench::GuiThread screen;

    void add(const bench::Shown& watched) {
        screen.add(watched);
        auto after = bench::idleGuiThread(0.3);
        after.seconds = 0;
        screen.add(after);
    }

    /// report prints the longest stretch beside the idle event loop's, watched in the same rounds.
    void report(benchmark::State& state, const char* key, const bench::GuiThread& idle) const {
        const double ratio = screen.longestRunning / idle.longestRunning;
        state.counters[fmt::format("{}_stretch_ms", key)] = screen.longestRunning * 1e3;
        state.counters[fmt::format("{}_ratio", key)] = ratio;
        fmt::print("{}:\n  screen: {}\n  idle:   {}\n  longest stretch {:.1f} ms, {:.1f} times "
                   "the idle loop's\n",
                   name, screen.text(), idle.text(), screen.longestRunning * 1e3, ratio);
    }
};

void BM_LogScreen(benchmark::State& state) {
    LargeHistory history(destinations);
    const auto model = makeModel(history);
    bench::waitUntil([&] { return !model->isRefreshing(); });
    test::FakeFileDialogs dialogs;
    Side first{"the Log opened with 200,000 lines, the first time in the process", {}};
    Side opened{"the Log opened with 200,000 lines, again", {}};
    Side added{"one line added while the Log is open", {}};
    Side levels{"the Log's level changed to Errors only and back", {}};
    bench::GuiThread idle;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            idle.add(bench::idleGuiThread(1.0));
            std::unique_ptr<LogView> view;
            bench::Painted painted;
            QTimer::singleShot(0, [&] {
                view = std::make_unique<LogView>(*model, dialogs);
                view->resize(900, 600);
                painted.watched = view.get();
                view->show();
            });
            const auto open = bench::waitUntil(
                [&] { return view && painted.count > 0 && rowsLaidOut(*view->entriesList()); });
            (round == 0 ? first : opened).add(open);

            const auto written = test::HistoryBuilder::logEntry(
                LogLevel::warning, LargeHistory::now + std::chrono::seconds(round + 1),
                "A line written while the Log is open");
            model->history().record(written);
            const int paintsBefore = painted.count;
            // The model's announcement alone: what its refresh costs is its own benchmark's.
            QTimer::singleShot(0, [&] { emit model->stateChanged(); });
            const auto line = bench::waitUntil([&] {
                return view->entries().front().id == written.id && painted.count > paintsBefore;
            });
            added.add(line);

            QComboBox* picker = view->levelPicker();
            for (const auto& [label, level] :
                 {std::pair{QStringLiteral("Errors only"), LogLevel::error},
                  std::pair{QStringLiteral("Normal"), LogLevel::info}}) {
                const int index = picker->findText(label);
                const int paints = painted.count;
                QTimer::singleShot(0, [&, index] {
                    picker->setCurrentIndex(index);
                    emit picker->activated(index);
                });
                const auto changed = bench::waitUntil([&] {
                    return view->minimumLevel() == level && !view->readsLevel() &&
                           painted.count > paints && rowsLaidOut(*view->entriesList());
                });
                levels.add(changed);
                fmt::print("round {}: level {} {:.1f} ms stretch\n", round, label.toStdString(),
                           changed.longestRunningSeconds * 1e3);
            }
            fmt::print("round {}: opened {:.1f} ms stretch, line added {:.1f} ms\n", round,
                       open.longestRunningSeconds * 1e3, line.longestRunningSeconds * 1e3);
        }
        state.SetIterationTime(opened.screen.seconds);
    }
    first.report(state, "first_open", idle);
    opened.report(state, "open", idle);
    added.report(state, "line", idle);
    levels.report(state, "level", idle);
}

void BM_ProofScreen(benchmark::State& state) {
    LargeHistory history(destinations);
    const auto model = makeModel(history);
    bench::waitUntil([&] { return !model->isRefreshing(); });
    test::FakeFileDialogs dialogs;
    Side first{"the Proof screen opened with 100,000 runs, the first time in the process", {}};
    Side opened{"the Proof screen opened with 100,000 runs, again", {}};
    Side picked{"the Proof screen's second destination picked", {}};
    Side changed{"a check kept and the model refreshed while the Proof screen is open", {}};
    bench::GuiThread idle;
    // The screen opens in a window that is already shown, as the main window shows a section.
    // A window of its own each round would add the first paint of a new window, whose
    // backing store's memory the system maps in page by page on the first touch. The window
    // shows a line of text first, as the main window shows its sections' names before any
    // section: the first text painted in the process loads the font database, 8-11 ms that no
    // screen opened from the sidebar pays.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Proof")));
    window.resize(900, 700);
    {
        bench::Painted windowPainted;
        windowPainted.watched = &window;
        QTimer::singleShot(0, [&] { window.show(); });
        const auto shown = bench::waitUntil([&] { return windowPainted.count > 0; });
        fmt::print("the window the screen opens in, shown with its line: {:.1f} ms stretch\n",
                   shown.longestRunningSeconds * 1e3);
    }
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            idle.add(bench::idleGuiThread(1.0));
            std::unique_ptr<HealthView> view;
            bench::Painted painted;
            // Opened once the page is complete and a paint after that is done. Against code
            // that makes the page in one turn, the first paint is that paint.
            std::optional<int> paintsWhenComplete;
            QTimer::singleShot(0, [&] {
                view = std::make_unique<HealthView>(*model, dialogs);
                painted.watched = view.get();
                QObject::connect(view.get(), &HealthView::pageDrawn,
                                 [&] { paintsWhenComplete = painted.count; });
                if (view->pageComplete()) {
                    paintsWhenComplete = 0;
                }
                column->addWidget(view.get());
            });
            const auto open = bench::waitUntil(
                [&] { return paintsWhenComplete && painted.count > *paintsWhenComplete; });
            (round == 0 ? first : opened).add(open);

            const auto second = history.repositories[1].description();
            auto* segment = view->findChild<QPushButton*>(QString::fromStdString(second));
            if (segment == nullptr) {
                throw std::runtime_error("the Proof screen has no picker");
            }
            const int paints = painted.count;
            QTimer::singleShot(0, segment, [segment] { segment->click(); });
            // Picked once the page shows the second destination whole, its entries read, and a
            // paint after that is done.
            std::optional<int> paintsWhenPicked;
            const auto pickDrawn = QObject::connect(view.get(), &HealthView::pageDrawn,
                                                    [&] { paintsWhenPicked = painted.count; });
            const auto pick = bench::waitUntil([&] {
                auto* shown = view->findChild<QPushButton*>(QString::fromStdString(second));
                return painted.count > paints && shown != nullptr && shown->isChecked() &&
                       paintsWhenPicked && painted.count > *paintsWhenPicked;
            });
            QObject::disconnect(pickDrawn);
            picked.add(pick);

            // A check of the destination shown kept, and the model refreshed: the page takes
            // the new assessment and entries. The refresh's own turns on the thread count too.
            model->history().record(
                test::HistoryBuilder::check(history.repositories[1], RunKind::structureCheck,
                                            LargeHistory::now + std::chrono::seconds(round + 1)));
            // The newest entry, which the list shows first once the page has taken the change.
            const QString newest =
                proofEntryRow(proofEntries(model->history(), history.repositories[1]).front())
                    .accessibleLabel;
            const int paintsBeforeChange = painted.count;
            QTimer::singleShot(0, [&] { model->refresh(); });
            const auto change = bench::waitUntil([&] {
                auto* list = view->findChild<QListView*>(QStringLiteral("checkedEntries"));
                return !model->isRefreshing() && painted.count > paintsBeforeChange &&
                       list != nullptr && list->model()->rowCount() > 0 &&
                       list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString() == newest;
            });
            changed.add(change);
            fmt::print("round {}: opened {:.1f} ms stretch, picked {:.1f} ms, model changed "
                       "{:.1f} ms\n",
                       round, open.longestRunningSeconds * 1e3, pick.longestRunningSeconds * 1e3,
                       change.longestRunningSeconds * 1e3);
        }
        state.SetIterationTime(opened.screen.seconds);
    }
    first.report(state, "first_open", idle);
    opened.report(state, "open", idle);
    picked.report(state, "pick", idle);
    changed.report(state, "change", idle);
}

BENCHMARK(BM_LogScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProofScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
