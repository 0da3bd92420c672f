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
// The second benchmark takes the last two measures on an entry of the same shape written
// directly, without restic.

#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"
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

// FirstUse is what a run's first use of a kept entry costs, in seconds, beside a plain read
// and SHA-256 of the same bytes.
struct FirstUse {
    double plainWall = 0, plainCpu = 0;
    double shaWall = 0, shaCpu = 0;
    double checkWall = 0, checkCpu = 0;
    double checkedOpenWall = 0;
    double folderWall = 0, folderCpu = 0;
    double searchWall = 0, searchCpu = 0;
};

// measureFirstUse reads the kept entry plainly and with SHA-256, opens it with its check and
// once checked, then opens a folder of 1,000 and searches across all names through new
// browsers over a new cache, each the first call of a new run.
FirstUse measureFirstUse(const std::filesystem::path& root, const RepositoryID& repositoryID,
                         const ResticSnapshot& snapshot, const std::string& folderPath,
                         const std::shared_ptr<ResticDriver>& driver,
                         const ResticRepositoryReference& reference) {
    FirstUse made;
    const auto folder = SnapshotListingCache(root).entryFolder(repositoryID, snapshot.id);
    const SnapshotListingOwner owner{repositoryID.description(), snapshot.id};
    const auto timed = [](double& wall, double& cpu, const auto& work) {
        const auto start = std::chrono::steady_clock::now();
        const double processor = threadSeconds();
        work();
        cpu = threadSeconds() - processor;
        wall = secondsSince(start);
    };
    timed(made.plainWall, made.plainCpu, [&] { benchmark::DoNotOptimize(plainRead(folder)); });
    timed(made.shaWall, made.shaCpu, [&] { benchmark::DoNotOptimize(sha256Read(folder)); });
    SnapshotListing::VerifiedEntries verified;
    const auto openChecked = [&] {
        if (!SnapshotListing::open(folder, owner, &verified)) {
            throw std::runtime_error("the kept listing did not open");
        }
    };
    timed(made.checkWall, made.checkCpu, openChecked);
    double ignored = 0;
    timed(made.checkedOpenWall, ignored, openChecked);
    // As a new run does: a cache that has checked nothing yet.
    const auto freshBrowser = [&] {
        return SnapshotBrowser(
            driver, reference, snapshot, [](const std::string& path) { return path; },
            std::make_shared<SnapshotListingCache>(root), repositoryID);
    };
    auto folderBrowser = freshBrowser();
    std::vector<BrowsedItem> children;
    timed(made.folderWall, made.folderCpu, [&] { children = folderBrowser.children(folderPath); });
    auto searchBrowser = freshBrowser();
    SnapshotBrowser::SearchResult found;
    timed(made.searchWall, made.searchCpu,
          [&] { found = searchBrowser.search("note-000045", 200); });
    if (children.size() != bench::filesPerTreeFolder || found.items.size() != 10) {
        throw std::runtime_error("a new run's kept listing answered the wrong items");
    }
    return made;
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
                const auto first =
                    measureFirstUse(work / "listings", repositoryID, snapshot,
                                    repository.treeFolder(451), driver, repository.reference());
                const double plain = first.plainWall, check = first.checkWall;
                const double sha = first.shaWall, checkedOpen = first.checkedOpenWall;
                const double firstFolderCpu = first.folderCpu, firstFolderWall = first.folderWall;
                const double firstSearchCpu = first.searchCpu, firstSearchWall = first.searchWall;
                plainCpu += first.plainCpu;
                checkCpu += first.checkCpu;
                shaCpu += first.shaCpu;
                shaWall += sha;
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

// A new run's first use of an entry of the million-file snapshot's shape, written directly
// rather than read from restic, so that it is measured where that snapshot is not made yet
// (minutes, or on a busy machine hours); each round's figures stand beside a plain read and
// SHA-256 of the same bytes in the same round.
void BM_FirstUseOfAKeptListingOfAMillionFiles(benchmark::State& state) {
    const test::TemporaryFolder work;
    // No restic: a browser whose whole listing is kept never runs it.
    const auto driver = std::make_shared<ResticDriver>(work / "no-restic", work / "cache");
    const auto root = work / "listings";
    const auto repositoryID = RepositoryID::random();
    const std::string source = "/tmp/stowlark-bench/browsing-1000000/source";
    ResticSnapshot snapshot;
    snapshot.id = std::string(64, '5');
    snapshot.paths = {source};
    {
        const auto writer = SnapshotListingCache(root).beginWriting(repositoryID, snapshot.id);
        const Date modified{std::chrono::seconds(1'700'000'000)};
        const auto folder = [&](const std::string& path) {
            writer->add(ResticNode(path.substr(path.rfind('/') + 1), "dir", path, std::nullopt,
                                   "drwxr-xr-x", modified, std::nullopt));
        };
        const auto file = [&](const std::string& in, std::size_t index) {
            const auto name = fmt::format("note-{:07}.txt", index);
            writer->add(
                ResticNode(name, "file", in + "/" + name, 0, "-rw-r--r--", modified, std::nullopt));
        };
        // As restic lists it: each folder, then what it holds, depth first.
        for (std::size_t at = 1; at != std::string::npos; at = source.find('/', at + 1)) {
            folder(source.substr(0, source.find('/', at + 1)));
        }
        folder(source + "/big");
        for (std::size_t i = 0; i < bench::bigFolderFiles; ++i) {
            file(source + "/big", i);
        }
        folder(source + "/tree");
        for (std::size_t d = 0; d < bench::treeFolders; ++d) {
            const auto tree = source + fmt::format("/tree/d-{:03}", d);
            folder(tree);
            for (std::size_t j = 0; j < bench::filesPerTreeFolder; ++j) {
                file(tree, bench::bigFolderFiles + d * bench::filesPerTreeFolder + j);
            }
        }
        writer->finish();
    }
    const auto entryBytes =
        folderBytes(SnapshotListingCache(root).entryFolder(repositoryID, snapshot.id));
    FirstUse total, worst;
    for (auto _ : state) {
        for (int round = 1; round <= rounds; ++round) {
            const auto first = measureFirstUse(root, repositoryID, snapshot, source + "/tree/d-451",
                                               driver, {"/nowhere", "no password", {}});
            total.plainCpu += first.plainCpu;
            total.shaCpu += first.shaCpu;
            total.checkCpu += first.checkCpu;
            total.plainWall += first.plainWall;
            total.checkWall += first.checkWall;
            worst.folderCpu = std::max(worst.folderCpu, first.folderCpu);
            worst.folderWall = std::max(worst.folderWall, first.folderWall);
            worst.searchCpu = std::max(worst.searchCpu, first.searchCpu);
            worst.searchWall = std::max(worst.searchWall, first.searchWall);
            fmt::print("round {}, processor time: plain read {:.3f} s, SHA-256 {:.3f} s, "
                       "opening with the check {:.3f} s; a new run's first folder {:.3f} s "
                       "({:.3f} s wall), first search {:.3f} s ({:.3f} s wall)\n",
                       round, first.plainCpu, first.shaCpu, first.checkCpu, first.folderCpu,
                       first.folderWall, first.searchCpu, first.searchWall);
        }
        state.SetIterationTime(total.checkWall);
    }
    state.counters["entry_MiB"] = static_cast<double>(entryBytes) / (1024.0 * 1024.0);
    state.counters["check_cpu_ratio"] = total.checkCpu / total.plainCpu;
    state.counters["sha256_cpu_ratio"] = total.shaCpu / total.plainCpu;
    state.counters["first_folder_cpu_s"] = worst.folderCpu;
    state.counters["first_search_s"] = worst.searchWall;
    fmt::print("entry {:.1f} MiB; mean of {} rounds in processor time: opening with the check "
               "{:.3f} s, a plain read {:.3f} s (ratio {:.2f}), SHA-256 {:.3f} s (ratio {:.2f})\n"
               "a new run, worst of {} rounds: first folder of 1,000 {:.3f} s of processor "
               "({:.3f} s wall); first search {:.3f} s wall ({:.3f} s of processor)\n",
               static_cast<double>(entryBytes) / (1024.0 * 1024.0), rounds, total.checkCpu / rounds,
               total.plainCpu / rounds, total.checkCpu / total.plainCpu, total.shaCpu / rounds,
               total.shaCpu / total.plainCpu, rounds, worst.folderCpu, worst.folderWall,
               worst.searchWall, worst.searchCpu);
}

BENCHMARK(BM_FirstUseOfAKeptListingOfAMillionFiles)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_KeptListingOfAMillionFilesVersusResticAlone)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
