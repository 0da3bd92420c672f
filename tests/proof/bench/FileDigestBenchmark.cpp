// Hashes a 1 GiB file of random bytes with the restore drill's digest (OpenSSL SHA-256 in a
// loop of 1 MiB reads) and with sha256sum, alternating the two for a few rounds after one
// unmeasured run of each has put the file in the page cache. Reported are both sides'
// throughput and the drill's speed as a share of sha256sum's.

#include "proof/drills/FileDigest.hpp"

#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawnp below needs this process's environment to pass on to sha256sum.
extern char** environ;

namespace stowlark {
namespace {

// 1 << 30 bytes is one GiB; gib below divides by the same amount, so it comes to 1.0.
constexpr std::size_t fileSize = std::size_t{1} << 30;
// Each round times both sides once, so each side is timed four times.
constexpr int rounds = 4;

void writeRandomFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::runtime_error("cannot create the file to hash");
    }
    // A fixed seed gives the same file content on every run.
    std::mt19937_64 random(42);
    // 2^17 words of 8 bytes make 1 MiB per write, so 1,024 writes fill the file exactly.
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t written = 0; written < fileSize; written += block.size() * 8) {
        for (auto& word : block) {
            word = random();
        }
        // A short write counts as a failure, the same as an error.
        if (::write(descriptor, block.data(), block.size() * 8) !=
            static_cast<ssize_t>(block.size() * 8)) {
            ::close(descriptor);
            throw std::runtime_error("cannot write the file to hash");
        }
    }
    ::close(descriptor);
}

double secondsOf(const auto& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void sha256sum(const std::filesystem::path& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opening /dev/null on stdout discards the printed digest, so only the hashing is measured.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "sha256sum";
    std::string file = path.string();
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start sha256sum");
    }
    int status = 0;
    // waitpid is retried only while a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal, or one exiting with a non-zero status, throws.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("sha256sum failed");
    }
}

void BM_DrillDigestVersusSha256sum(benchmark::State& state) {
    const test::TemporaryFolder folder;
    const auto path = folder / "one-gib.bin";
    writeRandomFile(path);
    // These unmeasured runs read the file into the page cache, and the drill's run also checks
    // that its digest succeeds before any timing.
    sha256sum(path);
    if (!sha256Hex(path)) {
        throw std::runtime_error("the drill's digest failed");
    }
    double drillSeconds = 0;
    double referenceSeconds = 0;
    const double gib = static_cast<double>(fileSize) / (1 << 30);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                // The parity of round + side alternates which side goes first: round 0 starts with
                // sha256sum, round 1 with the drill, and so on, so neither side always runs
                // second.
                if ((round + side) % 2 == 0) {
                    const double seconds = secondsOf([&] { sha256sum(path); });
                    referenceSeconds += seconds;
                    fmt::print("round {} sha256sum    {:.3f} s, {:.2f} GiB/s\n", round, seconds,
                               gib / seconds);
                } else {
                    const double seconds =
                        secondsOf([&] { benchmark::DoNotOptimize(sha256Hex(path)); });
                    drillSeconds += seconds;
                    fmt::print("round {} drill digest {:.3f} s, {:.2f} GiB/s\n", round, seconds,
                               gib / seconds);
                }
            }
        }
        // The reported iteration time is the drill's total alone; Iterations(1) makes this loop
        // run once.
        state.SetIterationTime(drillSeconds);
    }
    // share is a ratio of times: sha256sum taking 2 s against the drill's 2.5 s gives 0.8, printed
    // as 80.0 %.
    const double share = referenceSeconds / drillSeconds;
    // Each side hashed four GiB, so a drillSeconds of 8 gives 0.5 GiB/s.
    state.counters["drill_GiB_per_s"] = gib * rounds / drillSeconds;
    state.counters["sha256sum_GiB_per_s"] = gib * rounds / referenceSeconds;
    state.counters["speed_share"] = share;
    fmt::print("the drill's digest runs at {:.1f} % of sha256sum's speed\n", share * 100);
}

BENCHMARK(BM_DrillDigestVersusSha256sum)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace stowlark
