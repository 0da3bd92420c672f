// The restore screen showing a folder of 100,000 files and one of 1,000, backed up once with
// the engine under test (STOWLARK_TEST_RESTIC names it) into a repository under a temporary
// folder: from the opening of the folder until its rows are in the list, through the screen,
// its browsing model, the browser and the driver, first as restic lists it, then from the kept
// listing, and from the kept listing again with Qt's accessibility on, as a screen reader turns
// it on (its interfaces then hear of every change). Meanwhile the GUI thread is watched: the
// longest stretch it ran between two turns of its event loop, which must stay within a 16 ms frame,
// beside the same watch over the event loop left idle for as long, and the ratio of the two.

#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/app/bench/RestoreScreenBench.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cctype>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace stowlark {
namespace {

using bench::GuiThread;
using bench::Shown;
using bench::waitUntil;

constexpr int rounds = 4;
constexpr std::size_t bigFiles = 100000;
constexpr std::size_t smallFiles = 1000;
constexpr const char* password = "benchmark password";

void makeFiles(const std::filesystem::path& folder, std::size_t count) {
    std::filesystem::create_directories(folder);
    for (std::size_t file = 0; file < count; ++file) {
        const auto path = folder / fmt::format("note-{:07}.txt", file);
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            throw std::runtime_error("cannot create " + path.string());
        }
        ::close(descriptor);
    }
}

void BM_ShowBigFolder(benchmark::State& state) {
    const test::TemporaryFolder support;
    const auto source = support / "source";
    const auto repositoryFolder = support / "repo";
    ResticDriver driver(test::resticExecutable, support / "setup-cache");
    makeFiles(source / "big", bigFiles);
    makeFiles(source / "small", smallFiles);
    const ResticRepositoryReference reference{repositoryFolder.string(), password, {}};
    driver.initializeRepository(reference);
    driver.backup(reference, {source.string()}, {}, {}, "benchmark-host", false, false);
    const auto snapshot = driver.listSnapshots(reference).at(0);
    const auto repositoryID = RepositoryID::random();
    const auto model = bench::restoreModel(support.path(), repositoryFolder, repositoryID,
                                           "A big folder", password);
    const auto big = (source / "big").string();
    const auto small = (source / "small").string();
    // Warm-up: restic's cache is filled and the screen's code paths run once.
    bench::showFolder(*model, small, smallFiles);

    GuiThread bigThread, smallThread, keptBigThread, keptSmallThread, idleThread;
    double bigSeconds = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto shownBig = bench::showFolder(*model, big, bigFiles);
            const auto shownSmall = bench::showFolder(*model, small, smallFiles);
            bigThread.add(shownBig);
            smallThread.add(shownSmall);
            bigSeconds += shownBig.seconds;
            idleThread.add(bench::idleGuiThread(std::min(shownBig.seconds, 5.0)));
            fmt::print("round {} listed by restic: big {:.3f} s (stall {}), small {:.3f} s "
                       "(stall {})\n",
                       round, shownBig.seconds, bench::stallText(shownBig), shownSmall.seconds,
                       bench::stallText(shownSmall));
        }
        state.SetIterationTime(bigSeconds);
    }
    if (!SnapshotBrowser(
             model->sharedDriver(), reference, snapshot,
             [](const std::string& path) { return path; }, model->snapshotListings(), repositoryID)
             .readWholeListing()) {
        throw std::runtime_error("the whole listing was not kept");
    }
    for (int round = 0; round < rounds; ++round) {
        const auto shownBig = bench::showFolder(*model, big, bigFiles);
        const auto shownSmall = bench::showFolder(*model, small, smallFiles);
        keptBigThread.add(shownBig);
        keptSmallThread.add(shownSmall);
        idleThread.add(bench::idleGuiThread(std::min(shownBig.seconds, 5.0)));
        fmt::print("round {} from the kept listing: big {:.3f} s (stall {}), small {:.3f} s "
                   "(stall {})\n",
                   round, shownBig.seconds, bench::stallText(shownBig), shownSmall.seconds,
                   bench::stallText(shownSmall));
    }
    QAccessible::setActive(true);
    GuiThread accessibleBigThread;
    for (int round = 0; round < rounds; ++round) {
        const auto shownBig = bench::showFolder(*model, big, bigFiles);
        accessibleBigThread.add(shownBig);
        fmt::print("round {} from the kept listing, accessibility on: big {:.3f} s (stall {})\n",
                   round, shownBig.seconds, bench::stallText(shownBig));
    }
    QAccessible::setActive(false);
    const double worst = std::max({bigThread.longestRunning, keptBigThread.longestRunning,
                                   accessibleBigThread.longestRunning});
    const double idle = std::max(idleThread.longestRunning, 1e-6);
    state.counters["big_gui_running_ms"] = bigThread.longestRunning * 1e3;
    state.counters["kept_big_gui_running_ms"] = keptBigThread.longestRunning * 1e3;
    state.counters["idle_gui_running_ms"] = idleThread.longestRunning * 1e3;
    state.counters["big_to_idle_ratio"] = worst / idle;
    auto version = driver.version();
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) {
        version.pop_back();
    }
    fmt::print("GUI thread with restic {}, worst of {} rounds:\n"
               "  folder of 100,000 listed by restic: {}\n"
               "  folder of 1,000 listed by restic: {}\n"
               "  folder of 100,000 from the kept listing: {}\n"
               "  folder of 1,000 from the kept listing: {}\n"
               "  folder of 100,000 from the kept listing, accessibility on: {}\n"
               "  reference, the event loop idle as long: {}\n"
               "  folder of 100,000: longest stretch {:.1f} ms, {:.1f} times the idle loop's "
               "{:.1f} ms\n",
               version, rounds, bigThread.text(), smallThread.text(), keptBigThread.text(),
               keptSmallThread.text(), accessibleBigThread.text(), idleThread.text(), worst * 1e3,
               worst / idle, idle * 1e3);
}

BENCHMARK(BM_ShowBigFolder)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
