// Splits 200 MB of restic-like JSON lines, fed in 64 KiB chunks, and reports the peak heap
// the accumulator needed (proportional to the longest line, not to the input).

#include "engine/process/LineAccumulator.hpp"
#include "tests/engine/bench/HeapCounter.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace stowlark {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;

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

void splitLines(benchmark::State& state) {
    const auto totalBytes = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    const auto longestLine = static_cast<std::size_t>(state.range(1));
    const std::string sample = sampleText(longestLine);
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = bench::liveHeapBytes.load();
        bench::resetPeakHeap();
        LineAccumulator accumulator(LineAccumulator::defaultMaximumLineLength);
        std::size_t lines = 0;
        std::size_t at = 0;
        for (std::size_t fed = 0; fed < totalBytes;) {
            const auto chunk = std::string_view(sample).substr(at, chunkSize);
            lines += accumulator.append(chunk).size();
            fed += chunk.size();
            at = (at + chunk.size()) % sample.size();
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(accumulator.flush());
        peak = bench::peakHeapAbove(base);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

// Input of 20 and 200 MB with the same longest line, then a longer longest line.
BENCHMARK(splitLines)
    ->Args({200, 1000})
    ->Args({20, 1000})
    ->Args({200, 500000})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
