// The restore screen showing one folder of a snapshot of 1,000,000 files: from the double click
// on the folder until its rows are in the list, through the screen, its browsing model, a new
// browser and the driver. The reference is restic alone listing the same folder ("restic ls
// --json <snapshot> <folder> | cat > /dev/null" with the driver's arguments, environment and
// cache), alternating the two sides each round. Meanwhile a 5 ms timer on the GUI thread
// records the longest gap between its ticks: the screen must stay responsive while the folder
// lists. Of the longest gap it also tells how much the GUI thread ran and how long it waited
// for a processor: a thread that waited has been crowded out, one that ran had work to do. Two
// folders: one of the 900 folders of 1,000 files, and "big" with 100,000. Then the version's whole
// listing is kept, as a longer stay on the screen would have it, and the same folders are shown
// again from it, with the same watch on the GUI thread. The snapshot is the browsing benchmarks'
// one, made once under the temporary folder.
//
// The GUI thread's time is then told apart: the longest stretch it ran between two turns of its
// event loop (its own work, which must stay within a 16 ms frame) and the longest it waited for
// a processor (the machine's load), beside the same watch over the event loop left idle, the
// reference of what the machine alone does to the thread. Run it once with each
// engine (STOWLARK_TEST_RESTIC names it); the version is printed with the figures.

#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/app/bench/RestoreScreenBench.hpp"
#include "tests/engine/bench/ResticAlone.hpp"
#include "tests/proof/bench/MillionFiles.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace stowlark {
namespace {

using bench::GuiThread;
using bench::idleGuiThread;
using bench::Shown;
using bench::stallText;
using bench::waitUntil;

constexpr int rounds = 4;

void BM_ShowFolderVersusResticAlone(benchmark::State& state) {
    const test::TemporaryFolder support;
    // The screen's driver and restic alone share one cache folder.
    ResticDriver driver(test::resticExecutable, support / "cache");
    const auto million = bench::millionFiles(driver);
    const auto repositoryID = RepositoryID::random();
    const auto model = bench::restoreModel(support.path(), million.repository(), repositoryID,
                                           "A million files", bench::password);
    const auto alone = [&](const std::string& folder) {
        return bench::runResticAlone(driver,
                                     ResticCommand::ls(million.snapshot, folder, false, false),
                                     million.repository(), driver.cacheDirectory(), bench::password,
                                     "| cat > /dev/null")
            .wallSeconds;
    };
    // Warm-up: restic's cache is filled and the screen's code paths run once.
    alone(million.treeFolder(0));
    bench::showFolder(*model, million.treeFolder(0), bench::filesPerTreeFolder);

    double screenTree = 0, aloneTree = 0, screenBig = 0, aloneBig = 0, stall = 0;
    GuiThread treeThread, bigThread, idleThread;
    for (auto _ : state) {
        bench::alternate(
            rounds,
            [&](int round) {
                const double tree = alone(million.treeFolder(1 + round));
                const double big = alone(million.big());
                aloneTree += tree;
                aloneBig += big;
                fmt::print("round {} restic alone: ls tree folder {:.3f} s, ls big {:.3f} s\n",
                           round, tree, big);
            },
            [&](int round) {
                const auto tree = bench::showFolder(*model, million.treeFolder(1 + round),
                                                    bench::filesPerTreeFolder);
                const auto big = bench::showFolder(*model, million.big(), bench::bigFolderFiles);
                screenTree += tree.seconds;
                screenBig += big.seconds;
                treeThread.add(tree);
                bigThread.add(big);
                idleThread.add(idleGuiThread(std::min(tree.seconds, 5.0)));
                stall = std::max({stall, tree.longestStallSeconds, big.longestStallSeconds});
                fmt::print("round {} screen: tree folder {:.3f} s (stall {}), big {:.3f} s "
                           "(stall {})\n",
                           round, tree.seconds, stallText(tree), big.seconds, stallText(big));
            });
        state.SetIterationTime(screenTree);
    }
    const auto snapshot = million.browsed();
    if (!SnapshotBrowser(
             model->sharedDriver(), million.reference(), snapshot,
             [](const std::string& path) { return path; }, model->snapshotListings(), repositoryID)
             .readWholeListing()) {
        throw std::runtime_error("the whole listing was not kept");
    }
    double keptTree = 0, keptBig = 0, keptStall = 0;
    GuiThread keptTreeThread, keptBigThread;
    for (int round = 0; round < rounds; ++round) {
        const auto tree =
            bench::showFolder(*model, million.treeFolder(1 + round), bench::filesPerTreeFolder);
        const auto big = bench::showFolder(*model, million.big(), bench::bigFolderFiles);
        keptTree = std::max(keptTree, tree.seconds);
        keptBig = std::max(keptBig, big.seconds);
        keptStall = std::max({keptStall, tree.longestStallSeconds, big.longestStallSeconds});
        keptTreeThread.add(tree);
        keptBigThread.add(big);
        fmt::print("round {} screen, kept: tree folder {:.3f} s (stall {}), big {:.3f} s "
                   "(stall {})\n",
                   round, tree.seconds, stallText(tree), big.seconds, stallText(big));
    }
    state.counters["tree_screen_s"] = screenTree / rounds;
    state.counters["tree_alone_s"] = aloneTree / rounds;
    state.counters["tree_ratio"] = screenTree / aloneTree;
    state.counters["big_screen_s"] = screenBig / rounds;
    state.counters["big_alone_s"] = aloneBig / rounds;
    state.counters["big_ratio"] = screenBig / aloneBig;
    state.counters["longest_gui_stall_ms"] = stall * 1e3;
    state.counters["tree_gui_running_ms"] = treeThread.longestRunning * 1e3;
    state.counters["tree_gui_waiting_ms"] = treeThread.longestWaiting * 1e3;
    state.counters["idle_gui_running_ms"] = idleThread.longestRunning * 1e3;
    state.counters["kept_tree_worst_s"] = keptTree;
    state.counters["kept_big_worst_s"] = keptBig;
    state.counters["kept_longest_gui_stall_ms"] = keptStall * 1e3;
    fmt::print("folder of 1,000: screen {:.3f} s, restic ls {:.3f} s, ratio {:.2f}; folder of "
               "100,000: screen {:.3f} s, restic ls {:.3f} s, ratio {:.2f}; longest GUI stall "
               "{:.0f} ms\n",
               screenTree / rounds, aloneTree / rounds, screenTree / aloneTree, screenBig / rounds,
               aloneBig / rounds, screenBig / aloneBig, stall * 1e3);
    fmt::print("from the kept listing, worst of {} rounds: folder of 1,000 {:.3f} s, folder of "
               "100,000 {:.3f} s (against restic ls {:.3f} s, {:.0f}x sooner); longest GUI stall "
               "{:.0f} ms\n",
               rounds, keptTree, keptBig, aloneBig / rounds, (aloneBig / rounds) / keptBig,
               keptStall * 1e3);
    auto version = driver.version();
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) {
        version.pop_back();
    }
    fmt::print("GUI thread with restic {}, worst of {} rounds:\n"
               "  folder of 1,000 listed by restic: {}\n"
               "  folder of 100,000 listed by restic: {}\n"
               "  folder of 1,000 from the kept listing: {}\n"
               "  folder of 100,000 from the kept listing: {}\n"
               "  reference, the event loop idle as long: {}\n",
               version, rounds, treeThread.text(), bigThread.text(), keptTreeThread.text(),
               keptBigThread.text(), idleThread.text());
}

BENCHMARK(BM_ShowFolderVersusResticAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
