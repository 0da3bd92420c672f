// Browses a snapshot of 1,000,000 empty files, made once with the real restic and kept under
// the temporary folder: 100,000 files in "big" and 900 folders of 1,000 files under "tree".
// Measured against restic alone ("restic ls --json <snapshot> <folder> | cat > /dev/null"
// with the driver's arguments, environment and cache), alternating the two sides:
// - opening "big" through a new browser (children) against restic's own listing of it;
// - opening it a second time (answered from the browser's cache, no restic run);
// - a search whose 200th match stops restic, against restic's full recursive listing;
// - this process's resident memory growth while the browser opens "big" and searches.

#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "tests/engine/bench/ResticAlone.hpp"
#include "tests/proof/bench/MillionFiles.hpp"
#include "tests/support/PeakResident.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using bench::bigFolderFiles;
using bench::millionFiles;
using bench::password;

constexpr int rounds = 4;

using test::secondsSince;

void BM_BrowseMillionFilesVersusResticAlone(benchmark::State& state) {
    const test::TemporaryFolder work;
    auto driver = std::make_shared<ResticDriver>(test::resticExecutable, work / "cache");
    const auto repository = millionFiles(*driver);
    const auto snapshot = repository.browsed();
    const auto newBrowser = [&] {
        return SnapshotBrowser(driver, repository.reference(), snapshot,
                               [](const std::string& path) { return path; });
    };
    const auto aloneListing = [&](const std::optional<std::string>& folder, bool recursive) {
        return bench::runResticAlone(
            *driver, ResticCommand::ls(repository.snapshot, folder, recursive, false),
            repository.repository(), driver->cacheDirectory(), password, "| cat > /dev/null");
    };
    // Warm-up: the cache is filled and the version read.
    aloneListing(repository.big(), false);
    newBrowser().children(repository.big());

    double openWall = 0, aloneOpenWall = 0, secondOpenWall = 0;
    double searchWall = 0, aloneFullWall = 0;
    double openGrowth = 0, searchGrowth = 0;
    for (auto _ : state) {
        bench::alternate(
            rounds,
            [&](int round) {
                const auto open = aloneListing(repository.big(), false);
                const auto full = aloneListing(std::nullopt, true);
                aloneOpenWall += open.wallSeconds;
                aloneFullWall += full.wallSeconds;
                fmt::print("round {} restic alone: ls big {:.3f} s, ls -r whole {:.3f} s\n", round,
                           open.wallSeconds, full.wallSeconds);
            },
            [&](int round) {
                auto browser = newBrowser();
                test::PeakResident openPeak;
                auto start = std::chrono::steady_clock::now();
                const auto items = browser.children(repository.big());
                const double open = secondsSince(start);
                openGrowth = std::max(openGrowth, openPeak.growthMiB());
                start = std::chrono::steady_clock::now();
                const auto again = browser.children(repository.big());
                const double second = secondsSince(start);
                if (items.size() != bigFolderFiles || again.size() != bigFolderFiles) {
                    throw std::runtime_error("the browser listed the wrong number of items");
                }
                test::PeakResident searchPeak;
                start = std::chrono::steady_clock::now();
                const auto found = browser.search("note-", 200);
                const double search = secondsSince(start);
                searchGrowth = std::max(searchGrowth, searchPeak.growthMiB());
                if (found.items.size() != 200 || !found.wasTruncated) {
                    throw std::runtime_error("the search did not stop at its limit");
                }
                openWall += open;
                secondOpenWall += second;
                searchWall += search;
                fmt::print("round {} browser: open big {:.3f} s, again {:.6f} s, search {:.3f} s\n",
                           round, open, second, search);
            });
        state.SetIterationTime(openWall);
    }
    state.counters["open_s"] = openWall / rounds;
    state.counters["alone_ls_s"] = aloneOpenWall / rounds;
    state.counters["open_ratio"] = openWall / aloneOpenWall;
    state.counters["second_open_s"] = secondOpenWall / rounds;
    state.counters["search_s"] = searchWall / rounds;
    state.counters["alone_full_ls_s"] = aloneFullWall / rounds;
    state.counters["search_speedup"] = aloneFullWall / searchWall;
    state.counters["open_growth_MiB"] = openGrowth;
    state.counters["search_growth_MiB"] = searchGrowth;
    fmt::print("open ratio {:.3f} (browser {:.3f} s, restic ls {:.3f} s); second open {:.6f} s; "
               "search {:.3f} s against a full listing of {:.3f} s ({:.1f}x sooner); resident "
               "growth: open {:.1f} MiB, search {:.1f} MiB\n",
               openWall / aloneOpenWall, openWall / rounds, aloneOpenWall / rounds,
               secondOpenWall / rounds, searchWall / rounds, aloneFullWall / rounds,
               aloneFullWall / searchWall, openGrowth, searchGrowth);
}

BENCHMARK(BM_BrowseMillionFilesVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
