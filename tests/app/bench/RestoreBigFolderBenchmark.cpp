// The restore screen opening a folder of 100,000 files as the user opens it, backed up once with
// the engine under test (STOWLARK_TEST_RESTIC names it) into a repository under a temporary
// folder. Each round builds the screen anew, opens the backed-up folder, chooses its small
// folder (a row chosen elsewhere stays chosen), opens the big one from the focused list and
// steps Back, through the screen, its browsing model, the browser and the driver. Each step is
// watched from the user's action until the screen is usable: every row in the list, the list
// shown and painted, and the work that the arrival queued done. Four cases: listed by restic
// (the kept listing dropped before each round, so that restic lists the folder while the
// whole listing is read in the background, as on a first visit) and from the kept listing,
// each with Qt's accessibility off and on (as a screen reader turns it on; its interfaces then
// hear of every change). The GUI thread's longest stretch of its own work between two turns of
// its event loop must stay within a 16 ms frame; beside it stand the most the machine charged
// it in a stretch in which it ran none of its work, the same watch over the event loop left
// idle for as long, right after, and the machine's load.

#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/app/bench/RestoreScreenBench.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QAccessible>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace stowlark {
namespace {

using bench::GuiThread;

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

/// loadAverage is the machine's load over the last minute.
double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

std::string workingText(const bench::Shown& shown) {
    return fmt::format("{:.1f} ms (gap {:.1f} ms, charged with no work {:.1f} ms)",
                       shown.longestWorkingSeconds * 1e3, shown.longestStallSeconds * 1e3,
                       shown.longestChargedSeconds * 1e3);
}

std::string runningText(const bench::Shown& shown) {
    return fmt::format("{:.1f} ms (gap {:.1f} ms)", shown.longestRunningSeconds * 1e3,
                       shown.longestStallSeconds * 1e3);
}

/// Case is one way the folder is listed, with the worst of its rounds.
struct Case {
    const char* name;
    bool kept;
    bool accessible;
    GuiThread opened{};
    GuiThread back{};
    GuiThread idle{};
    double lowestLoad = 1e9;
    double highestLoad = 0;
};

void BM_OpenBigFolder(benchmark::State& state) {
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
    const auto keepWholeListing = [&] {
        if (!SnapshotBrowser(
                 model->sharedDriver(), reference, snapshot,
                 [](const std::string& path) { return path; }, model->snapshotListings(),
                 repositoryID)
                 .readWholeListing()) {
            throw std::runtime_error("the whole listing was not kept");
        }
    };
    const auto oneRound = [&](Case& shownCase, int round) {
        if (!shownCase.kept) {
            model->snapshotListings()->keepOnly(repositoryID, {});
        }
        QAccessible::setActive(shownCase.accessible);
        bench::RestoreScreen screen(*model);
        screen.open(source.string(), 2);
        screen.browser().setSelection({small});
        const double load = loadAverage();
        const auto opened = screen.open(big, bigFiles);
        const auto back = screen.back(2);
        QAccessible::setActive(false);
        const auto idle = bench::idleGuiThread(std::min(opened.seconds, 5.0));
        shownCase.opened.add(opened);
        shownCase.back.add(back);
        shownCase.idle.add(idle);
        shownCase.lowestLoad = std::min(shownCase.lowestLoad, load);
        shownCase.highestLoad = std::max(shownCase.highestLoad, load);
        fmt::print("round {} {}, load {:.1f}: opened in {:.3f} s, longest stretch {}; Back "
                   "{}; idle loop {}\n",
                   round, shownCase.name, load, opened.seconds, workingText(opened),
                   workingText(back), runningText(idle));
    };
    // Warm-up: restic's cache is filled and the screen's code paths run once.
    bench::showFolder(*model, small, smallFiles);

    std::vector<Case> cases{{"listed by restic", false, false},
                            {"listed by restic, accessibility on", false, true},
                            {"from the kept listing", true, false},
                            {"from the kept listing, accessibility on", true, true}};
    double openedSeconds = 0;
    for (auto _ : state) {
        for (auto& shownCase : cases) {
            if (shownCase.kept) {
                keepWholeListing();
            }
            for (int round = 0; round < rounds; ++round) {
                oneRound(shownCase, round);
            }
            openedSeconds += shownCase.opened.seconds;
        }
        state.SetIterationTime(openedSeconds);
    }
    auto version = driver.version();
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) {
        version.pop_back();
    }
    fmt::print("GUI thread with restic {}, worst of {} rounds (the longest stretch of its own "
               "work, goal at most 16 ms; gap: the longest between two turns; no work: the "
               "most it was charged in a stretch that delivered no event; idle loop: the most "
               "it was charged in any stretch):\n",
               version, rounds);
    double worst = 0, charged = 0, idle = 0;
    for (const auto& shownCase : cases) {
        fmt::print("  folder of 100,000 {} (load {:.1f}–{:.1f}): opening {:.1f} ms (gap {:.1f} "
                   "ms, no work {:.1f} ms), Back {:.1f} ms (gap {:.1f} ms, no work {:.1f} ms); "
                   "idle loop {:.1f} ms (gap {:.1f} ms)\n",
                   shownCase.name, shownCase.lowestLoad, shownCase.highestLoad,
                   shownCase.opened.longestWorking * 1e3, shownCase.opened.longestStall * 1e3,
                   shownCase.opened.longestCharged * 1e3, shownCase.back.longestWorking * 1e3,
                   shownCase.back.longestStall * 1e3, shownCase.back.longestCharged * 1e3,
                   shownCase.idle.longestRunning * 1e3, shownCase.idle.longestStall * 1e3);
        worst = std::max({worst, shownCase.opened.longestWorking, shownCase.back.longestWorking});
        charged =
            std::max({charged, shownCase.opened.longestCharged, shownCase.back.longestCharged});
        idle = std::max(idle, shownCase.idle.longestRunning);
    }
    state.counters["worst_gui_running_ms"] = worst * 1e3;
    state.counters["no_work_gui_running_ms"] = charged * 1e3;
    state.counters["idle_gui_running_ms"] = idle * 1e3;
    state.counters["restic_opening_ms"] = cases[0].opened.longestWorking * 1e3;
    state.counters["kept_opening_ms"] = cases[2].opened.longestWorking * 1e3;
    fmt::print("  worst stretch {:.1f} ms, {:.1f} ms charged with no work, beside the idle "
               "loop's {:.1f} ms\n",
               worst * 1e3, charged * 1e3, idle * 1e3);
}

BENCHMARK(BM_OpenBigFolder)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
