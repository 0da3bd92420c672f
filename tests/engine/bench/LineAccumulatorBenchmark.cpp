// Splits 200 MB of restic-like JSON lines, fed in 64 KiB chunks, into lines with the line
// accumulator, and in the same run finds the same lines with a bare memchr scan of the same
// chunks; reported are both rates and their ratio, for short lines and with one line of
// 500,000 bytes among them.

#include "engine/process/LineAccumulator.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace stowlark {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;
constexpr std::size_t totalBytes = 200 * 1000 * 1000;
constexpr int rounds = 5;

// sampleText is a few MB of status, node and error lines; the benchmark cycles through it
// so that the whole 200 MB never has to sit in memory, with chunk edges falling anywhere.
std::string sampleText(std::size_t longestLine) {
    std::string text;
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i) {
        text +=
            fmt::format("{{\"message_type\":\"status\",\"percent_done\":0.{:04},\"total_files\":{},"
                        "\"files_done\":{},\"total_bytes\":123456789,\"bytes_done\":{},"
                        "\"current_files\":[\"/home/alice/Documents/Projekte/Bericht-{}.odt\"]}}\n",
                        i % 10000, 100000 + i, i, i * 4096, i);
        text += fmt::format(
            "{{\"name\":\"file-{}.jpg\",\"type\":\"file\",\"path\":\"/home/alice/Pictures/2024/"
            "file-{}.jpg\",\"uid\":1000,\"gid\":1000,\"size\":{},\"mode\":420,\"permissions\":"
            "\"-rw-r--r--\",\"mtime\":\"2024-05-01T10:11:12.123456789+02:00\",\"struct_type\":"
            "\"node\"}}\n",
            i, i, i * 31);
        if (i % 1000 == 0) {
            text += "{\"message_type\":\"error\",\"error\":{},\"during\":\"archival\",\"item\":"
                    "\"/home/alice/caf\xC3\xA9/locked\"}\r\n";
        }
        if (i == 500) {
            text += std::string(longestLine, 'x') + "\n";
        }
    }
    return text;
}

// forEachChunk hands totalBytes of the sample on in chunks, cycling through it.
template <typename OnChunk> void forEachChunk(const std::string& sample, OnChunk onChunk) {
    std::size_t at = 0;
    for (std::size_t fed = 0; fed < totalBytes;) {
        const auto chunk = std::string_view(sample).substr(at, chunkSize);
        onChunk(chunk);
        fed += chunk.size();
        at = (at + chunk.size()) % sample.size();
    }
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void splitLines(benchmark::State& state) {
    const std::string sample = sampleText(static_cast<std::size_t>(state.range(0)));
    double accumulatorSeconds = 1e9;
    double memchrSeconds = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::size_t accumulated = 0;
            std::size_t scanned = 0;
            accumulatorSeconds = std::min(
                accumulatorSeconds, secondsOf([&] {
                    LineAccumulator accumulator(LineAccumulator::defaultMaximumLineLength);
                    forEachChunk(sample, [&](std::string_view chunk) {
                        accumulator.append(
                            chunk, [&](std::string_view line) { accumulated += line.size(); });
                    });
                    accumulator.flush([&](std::string_view line) { accumulated += line.size(); });
                }));
            // The reference finds every line feed of the same chunks and nothing more.
            memchrSeconds =
                std::min(memchrSeconds, secondsOf([&] {
                             forEachChunk(sample, [&](std::string_view chunk) {
                                 const char* at = chunk.data();
                                 const char* const end = chunk.data() + chunk.size();
                                 while (const auto* lineFeed = static_cast<const char*>(std::memchr(
                                            at, '\n', static_cast<std::size_t>(end - at)))) {
                                     scanned += static_cast<std::size_t>(lineFeed - at);
                                     at = lineFeed + 1;
                                 }
                             });
                         }));
            benchmark::DoNotOptimize(accumulated);
            benchmark::DoNotOptimize(scanned);
        }
        state.SetIterationTime(accumulatorSeconds);
    }
    const double megabytes = static_cast<double>(totalBytes) / 1e6;
    state.counters["accumulator_MBps"] = megabytes / accumulatorSeconds;
    state.counters["memchr_MBps"] = megabytes / memchrSeconds;
    state.counters["ratio"] = memchrSeconds / accumulatorSeconds;
    fmt::print("longest line {}: accumulator {:.0f} MB/s, memchr {:.0f} MB/s, ratio {:.2f}\n",
               state.range(0), megabytes / accumulatorSeconds, megabytes / memchrSeconds,
               memchrSeconds / accumulatorSeconds);
}

BENCHMARK(splitLines)
    ->Arg(1000)
    ->Arg(500000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
