// Lists the 300,000 files of the benchmark repository (ListingRepository.hpp) through the
// driver, whose streamList hands every node to a function that counts it, and by restic
// alone as "restic ls --json latest | cat > /dev/null", with the same arguments, environment
// and cache. After one unmeasured run of each, the two alternate for a few rounds. Reported
// are both sides' wall time and processor time (restic's and its companions' together with,
// for the driver, this process's own), their ratios, and this process's resident memory
// while the driver streams, sampled every 10,000 nodes.

#include "engine/driver/ResticDriver.hpp"
#include "tests/engine/bench/ListingRepository.hpp"
#include "tests/engine/bench/ResticAlone.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace stowlark {
namespace {

constexpr int rounds = 6;

struct Listing {
    bench::Usage usage;
    double selfCpuSeconds = 0;
    double residentLowMiB = 1e9;
    double residentHighMiB = 0;
};

Listing listThroughDriver(ResticDriver& driver, const bench::ListingRepository& repository) {
    Listing listing;
    std::size_t nodes = 0;
    const double childCpuBefore = bench::cpuSeconds(RUSAGE_CHILDREN);
    const double selfCpuBefore = bench::cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    driver.streamList(repository.reference(), bench::ListingRepository::snapshot, std::nullopt,
                      true, [&](const ResticNode&) {
                          if (++nodes % 10000 == 0) {
                              const double resident = test::residentMiB();
                              listing.residentLowMiB = std::min(listing.residentLowMiB, resident);
                              listing.residentHighMiB = std::max(listing.residentHighMiB, resident);
                          }
                          return true;
                      });
    listing.usage.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    listing.usage.childCpuSeconds = bench::cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    listing.selfCpuSeconds = bench::cpuSeconds(RUSAGE_SELF) - selfCpuBefore;
    // The listing holds the snapshot's root folder beside the files and their folders.
    if (nodes < bench::ListingRepository::fileCount) {
        throw std::runtime_error("the driver listed too few nodes");
    }
    return listing;
}

bench::Usage listByResticAlone(ResticDriver& driver, const bench::ListingRepository& repository) {
    return bench::runResticAlone(
        driver, ResticCommand::ls(bench::ListingRepository::snapshot, std::nullopt, true, false),
        repository.repository(), driver.cacheDirectory(), bench::ListingRepository::password,
        "| cat > /dev/null");
}

void BM_ListThroughDriverVersusResticAlone(benchmark::State& state) {
    const auto repository = bench::listingRepository();
    const test::TemporaryFolder folder;
    ResticDriver driver(test::resticExecutable, folder / "cache");
    // Warm-up: the cache is filled and the version read.
    listByResticAlone(driver, repository);
    listThroughDriver(driver, repository);
    double driverWall = 0;
    double driverCpu = 0;
    double driverSelfCpu = 0;
    double aloneWall = 0;
    double aloneCpu = 0;
    double residentLow = 1e9;
    double residentHigh = 0;
    for (auto _ : state) {
        bench::alternate(
            rounds,
            [&](int round) {
                const auto alone = listByResticAlone(driver, repository);
                aloneWall += alone.wallSeconds;
                aloneCpu += alone.childCpuSeconds;
                fmt::print("round {} restic alone   {:.3f} s wall, {:.3f} s cpu\n", round,
                           alone.wallSeconds, alone.childCpuSeconds);
            },
            [&](int round) {
                const auto listed = listThroughDriver(driver, repository);
                driverWall += listed.usage.wallSeconds;
                driverCpu += listed.usage.childCpuSeconds + listed.selfCpuSeconds;
                driverSelfCpu += listed.selfCpuSeconds;
                residentLow = std::min(residentLow, listed.residentLowMiB);
                residentHigh = std::max(residentHigh, listed.residentHighMiB);
                fmt::print("round {} through driver {:.3f} s wall, {:.3f} s cpu ({:.3f} s its "
                           "own), resident {:.1f} to {:.1f} MiB\n",
                           round, listed.usage.wallSeconds,
                           listed.usage.childCpuSeconds + listed.selfCpuSeconds,
                           listed.selfCpuSeconds, listed.residentLowMiB, listed.residentHighMiB);
            });
        state.SetIterationTime(driverWall);
    }
    state.counters["driver_wall_s"] = driverWall / rounds;
    state.counters["alone_wall_s"] = aloneWall / rounds;
    state.counters["wall_ratio"] = driverWall / aloneWall;
    state.counters["driver_cpu_s"] = driverCpu / rounds;
    state.counters["driver_own_cpu_s"] = driverSelfCpu / rounds;
    state.counters["alone_cpu_s"] = aloneCpu / rounds;
    state.counters["cpu_ratio"] = driverCpu / aloneCpu;
    state.counters["resident_low_MiB"] = residentLow;
    state.counters["resident_high_MiB"] = residentHigh;
    fmt::print("wall ratio {:.3f}, cpu ratio {:.3f}, resident while streaming {:.1f} to {:.1f} "
               "MiB\n",
               driverWall / aloneWall, driverCpu / aloneCpu, residentLow, residentHigh);
}

BENCHMARK(BM_ListThroughDriverVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
