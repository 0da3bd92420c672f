// Browsing a snapshot of 1,000,000 empty files once its whole listing is kept on disk (the
// snapshot of tests/proof/bench/MillionFiles.hpp). Measured in one run, alternating with
// restic alone ("restic ls --json --recursive <snapshot> | cat > /dev/null" with the driver's
// arguments, environment and cache):
// - the whole read into a new entry, against restic's recursive listing;
// - then opening "big" (100,000 files) and one folder of 1,000 through a new browser, each
//   against restic's own listing of that folder;
// - a search across every name, against restic's recursive listing;
// - the entry's size on disk and this process's resident growth while reading;
// - the check of the entry's checksums when a run first opens it, against a plain read of the
//   same bytes (pread in pieces of 1 MiB and memchr over each) and against SHA-256 of the same
//   bytes read so (the checksum entries carried before), all from the page cache;
// - the first folder of 1,000 opened, and the first search, as a new run does them: through a
//   new cache, whose first opening checks the entry, in processor time and wall time.

#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/drills/FileDigest.hpp"
#include "tests/engine/bench/ResticAlone.hpp"
#include "tests/proof/bench/MillionFiles.hpp"
#include "tests/support/PeakResident.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

using bench::millionFiles;
using bench::password;
using test::secondsSince;

constexpr int rounds = 3;

std::uint64_t folderBytes(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        total += file.file_size();
    }
    return total;
}

// threadSeconds is the processor time of this thread: on a busy machine it shows the cost of
// reading and hashing where the wall time shows mostly the wait for a processor.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// eachPiece reads every file of the folder but the manifest as the check does, in pieces of
// 1 MiB, and hands each piece over.
template <typename OnPiece>
void eachPiece(const std::filesystem::path& folder, const OnPiece& onPiece) {
    std::vector<char> piece(1 << 20);
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename() == "manifest") {
            continue;
        }
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        for (off_t at = 0;;) {
            const auto count = ::pread(fd, piece.data(), piece.size(), at);
            if (count <= 0) {
                break;
            }
            onPiece(std::string_view(piece.data(), static_cast<std::size_t>(count)));
            at += count;
        }
        ::close(fd);
    }
}

// plainRead reads every file of the entry as the check does and counts one byte value in it.
std::size_t plainRead(const std::filesystem::path& folder) {
    std::size_t found = 0;
    eachPiece(folder, [&](std::string_view piece) {
        // Every occurrence is counted, so that each byte is looked at.
        const char* const end = piece.data() + piece.size();
        for (const char* next = piece.data();
             (next = static_cast<const char*>(
                  std::memchr(next, '\xfe', static_cast<std::size_t>(end - next))));
             ++next) {
            ++found;
        }
    });
    return found;
}

// sha256Read reads the entry so and digests it with SHA-256.
std::string sha256Read(const std::filesystem::path& folder) {
    Sha256 digest;
    eachPiece(folder, [&](std::string_view piece) { digest.update(piece); });
    return digest.hex().value_or("");
}

void BM_KeptListingOfAMillionFilesVersusResticAlone(benchmark::State& state) {
    const test::TemporaryFolder work;
    auto driver = std::make_shared<ResticDriver>(test::resticExecutable, work / "cache");
    const auto repository = millionFiles(*driver);
    const auto snapshot = repository.browsed();
    const auto repositoryID = RepositoryID::random();
    const auto listings = std::make_shared<SnapshotListingCache>(work / "listings");
    const auto newBrowser = [&] {
        return SnapshotBrowser(
            driver, repository.reference(), snapshot, [](const std::string& path) { return path; },
            listings, repositoryID);
    };
    const auto alone = [&](const std::optional<std::string>& folder, bool recursive) {
        return bench::runResticAlone(
                   *driver, ResticCommand::ls(repository.snapshot, folder, recursive, false),
                   repository.repository(), driver->cacheDirectory(), password, "| cat > /dev/null")
            .wallSeconds;
    };
    alone(std::nullopt, true);

    double readWall = 0, aloneReadWall = 0, aloneBigWall = 0, aloneTreeWall = 0;
    double bigWorst = 0, treeWorst = 0, searchWorst = 0, readGrowth = 0;
    double checkWall = 0, plainWall = 0, checkedOpenWorst = 0, checkCpu = 0, plainCpu = 0;
    double shaWall = 0, shaCpu = 0;
    double firstFolderCpuWorst = 0, firstFolderWallWorst = 0;
    double firstSearchCpuWorst = 0, firstSearchWallWorst = 0;
    std::uint64_t entryBytes = 0;
    for (auto _ : state) {
        bench::alternate(
            rounds,
            [&](int round) {
                const double whole = alone(std::nullopt, true);
                const double big = alone(repository.big(), false);
                const double tree = alone(repository.treeFolder(450), false);
                aloneReadWall += whole;
                aloneBigWall += big;
                aloneTreeWall += tree;
                fmt::print("round {} restic alone: ls -r {:.3f} s, ls big {:.3f} s, ls folder "
                           "{:.3f} s\n",
                           round, whole, big, tree);
            },
            [&](int round) {
                listings->remove(repositoryID, snapshot.id);
                test::PeakResident readPeak;
                auto start = std::chrono::steady_clock::now();
                if (!newBrowser().readWholeListing()) {
                    throw std::runtime_error("the whole listing was not kept");
                }
                const double read = secondsSince(start);
                readGrowth = std::max(readGrowth, readPeak.growthMiB());
                readWall += read;
                entryBytes = folderBytes(listings->entryFolder(repositoryID, snapshot.id));

                start = std::chrono::steady_clock::now();
                const auto big = newBrowser().children(repository.big());
                const double bigOpen = secondsSince(start);
                start = std::chrono::steady_clock::now();
                const auto tree = newBrowser().children(repository.treeFolder(450));
                const double treeOpen = secondsSince(start);
                start = std::chrono::steady_clock::now();
                const auto found = newBrowser().search("no such name", 200);
                const double search = secondsSince(start);
                const auto folder = listings->entryFolder(repositoryID, snapshot.id);
                const SnapshotListingOwner owner{repositoryID.description(), snapshot.id};
                start = std::chrono::steady_clock::now();
                double cpu = threadSeconds();
                benchmark::DoNotOptimize(plainRead(folder));
                const double plain = secondsSince(start);
                plainCpu += threadSeconds() - cpu;
                SnapshotListing::VerifiedEntries verified;
                start = std::chrono::steady_clock::now();
                cpu = threadSeconds();
                if (!SnapshotListing::open(folder, owner, &verified)) {
                    throw std::runtime_error("the kept listing did not open");
                }
                const double check = secondsSince(start);
                checkCpu += threadSeconds() - cpu;
                start = std::chrono::steady_clock::now();
                if (!SnapshotListing::open(folder, owner, &verified)) {
                    throw std::runtime_error("the kept listing did not open");
                }
                const double checkedOpen = secondsSince(start);
                start = std::chrono::steady_clock::now();
                cpu = threadSeconds();
                benchmark::DoNotOptimize(sha256Read(folder));
                const double sha = secondsSince(start);
                shaCpu += threadSeconds() - cpu;
                shaWall += sha;

                // As a new run does: a cache that has checked nothing yet.
                const auto freshBrowser = [&] {
                    return SnapshotBrowser(
                        driver, repository.reference(), snapshot,
                        [](const std::string& path) { return path; },
                        std::make_shared<SnapshotListingCache>(work / "listings"), repositoryID);
                };
                auto firstFolderBrowser = freshBrowser();
                start = std::chrono::steady_clock::now();
                cpu = threadSeconds();
                const auto firstFolder = firstFolderBrowser.children(repository.treeFolder(451));
                const double firstFolderCpu = threadSeconds() - cpu;
                const double firstFolderWall = secondsSince(start);
                auto firstSearchBrowser = freshBrowser();
                start = std::chrono::steady_clock::now();
                cpu = threadSeconds();
                const auto firstSearch = firstSearchBrowser.search("note-000045", 200);
                const double firstSearchCpu = threadSeconds() - cpu;
                const double firstSearchWall = secondsSince(start);
                if (firstFolder.size() != bench::filesPerTreeFolder ||
                    firstSearch.items.size() != 10) {
                    throw std::runtime_error("a new run's kept listing answered the wrong items");
                }
                firstFolderCpuWorst = std::max(firstFolderCpuWorst, firstFolderCpu);
                firstFolderWallWorst = std::max(firstFolderWallWorst, firstFolderWall);
                firstSearchCpuWorst = std::max(firstSearchCpuWorst, firstSearchCpu);
                firstSearchWallWorst = std::max(firstSearchWallWorst, firstSearchWall);
                plainWall += plain;
                checkWall += check;
                checkedOpenWorst = std::max(checkedOpenWorst, checkedOpen);
                if (big.size() != bench::bigFolderFiles ||
                    tree.size() != bench::filesPerTreeFolder || !found.items.empty()) {
                    throw std::runtime_error("the kept listing answered the wrong items");
                }
                bigWorst = std::max(bigWorst, bigOpen);
                treeWorst = std::max(treeWorst, treeOpen);
                searchWorst = std::max(searchWorst, search);
                fmt::print("round {} kept: read {:.3f} s, open big {:.3f} s, open folder "
                           "{:.4f} s, search all names {:.3f} s; first opening with its check "
                           "{:.3f} s against a plain read {:.3f} s and SHA-256 {:.3f} s, opening "
                           "once checked {:.5f} s; a new run's first folder {:.3f} s of "
                           "processor ({:.3f} s wall), first search {:.3f} s of processor "
                           "({:.3f} s wall)\n",
                           round, read, bigOpen, treeOpen, search, check, plain, sha, checkedOpen,
                           firstFolderCpu, firstFolderWall, firstSearchCpu, firstSearchWall);
            });
        state.SetIterationTime(readWall);
    }
    state.counters["read_ratio"] = readWall / aloneReadWall;
    state.counters["big_open_s"] = bigWorst;
    state.counters["folder_open_s"] = treeWorst;
    state.counters["search_s"] = searchWorst;
    state.counters["entry_MiB"] = static_cast<double>(entryBytes) / (1024.0 * 1024.0);
    state.counters["read_growth_MiB"] = readGrowth;
    state.counters["check_s"] = checkWall / rounds;
    state.counters["check_ratio"] = checkWall / plainWall;
    state.counters["checked_open_s"] = checkedOpenWorst;
    state.counters["check_cpu_s"] = checkCpu / rounds;
    state.counters["check_cpu_ratio"] = checkCpu / plainCpu;
    state.counters["sha256_cpu_ratio"] = shaCpu / plainCpu;
    state.counters["first_folder_cpu_s"] = firstFolderCpuWorst;
    state.counters["first_search_s"] = firstSearchWallWorst;
    fmt::print("whole read {:.3f} s against restic ls -r {:.3f} s: ratio {:.3f}\n"
               "then, worst of {} rounds: open big (100,000) {:.3f} s against restic {:.3f} s "
               "({:.0f}x sooner); open a folder of 1,000 {:.4f} s against restic {:.3f} s; "
               "search across all names {:.3f} s against restic ls -r {:.3f} s\n"
               "entry on disk {:.1f} MiB; resident growth while reading {:.1f} MiB\n"
               "first opening in a run, with the check of its checksums, {:.3f} s against a "
               "plain read of the same bytes {:.3f} s: ratio {:.2f} (processor time {:.3f} s "
               "against {:.3f} s: ratio {:.2f}); an opening once checked {:.5f} s\n"
               "SHA-256 of the same bytes {:.3f} s, processor {:.3f} s: ratio {:.2f} to the plain "
               "read\n"
               "a new run, worst of {} rounds: first folder of 1,000 {:.3f} s of processor "
               "({:.3f} s wall); first search {:.3f} s wall ({:.3f} s of processor)\n",
               readWall / rounds, aloneReadWall / rounds, readWall / aloneReadWall, rounds,
               bigWorst, aloneBigWall / rounds, (aloneBigWall / rounds) / bigWorst, treeWorst,
               aloneTreeWall / rounds, searchWorst, aloneReadWall / rounds,
               static_cast<double>(entryBytes) / (1024.0 * 1024.0), readGrowth, checkWall / rounds,
               plainWall / rounds, checkWall / plainWall, checkCpu / rounds, plainCpu / rounds,
               checkCpu / plainCpu, checkedOpenWorst, shaWall / rounds, shaCpu / rounds,
               shaCpu / plainCpu, rounds, firstFolderCpuWorst, firstFolderWallWorst,
               firstSearchWallWorst, firstSearchCpuWorst);
}

BENCHMARK(BM_KeptListingOfAMillionFilesVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
