// Counts what decoding restic's output costs on the heap: 1,000,000 node lines and 2,000,000
// status lines fed through a JSON message stream in 64 KiB chunks, and 200 MB of lines with
// one of 500,000 bytes through a line accumulator. Reported are the allocations made while
// the first lines were read and all those made after them, and the peak heap above where
// counting started.

#include "engine/output/ResticJSONStream.hpp"
#include "tests/engine/bench/HeapCounter.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace stowlark {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;
// Lines read before counting starts: the parser and the reused message grow to their size.
constexpr std::int64_t warmUpLines = 1000;

std::string nodeLine(std::int64_t index) {
    return fmt::format(
        "{{\"name\":\"photo-{0}.jpg\",\"type\":\"file\",\"path\":\"/home/alice/Pictures/"
        "folder-{1}/photo-{0}.jpg\",\"uid\":1000,\"gid\":1000,\"size\":{2},\"mode\":420,"
        "\"permissions\":\"-rw-r--r--\",\"mtime\":\"2024-05-01T10:11:12.123456789+02:00\","
        "\"atime\":\"2024-05-01T10:11:12Z\",\"ctime\":\"2024-05-01T10:11:12Z\",\"inode\":{3},"
        "{4}\"message_type\":\"node\",\"struct_type\":\"node\"}}\n",
        index, index / 10, index * 4099 % 100000000, 1000000 + index,
        index % 97 == 0 ? "\"linktarget\":\"../elsewhere\"," : "");
}

std::string statusLine(std::int64_t index) {
    return fmt::format(
        "{{\"message_type\":\"status\",\"seconds_elapsed\":{0},\"percent_done\":0.{1:04},"
        "\"total_files\":400000,\"files_done\":{0},\"total_bytes\":80000000000,\"bytes_done\":"
        "{2},\"error_count\":0,\"current_files\":[\"/home/alice/Documents/Projects/2025/"
        "report-{0}.pdf\",\"/home/alice/Pictures/Holidays/IMG_{0}.JPG\"]}}\n",
        index, index % 10000, index * 40000);
}

// decodeCounting feeds the lines through one stream, a chunk at a time, the text of each
// chunk made while the counting pauses.
void decodeCounting(benchmark::State& state, std::string (*line)(std::int64_t)) {
    const std::int64_t lines = state.range(0);
    std::size_t allocations = 0;
    std::size_t peak = 0;
    std::int64_t messages = 0;
    for (auto _ : state) {
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        const ResticJSONStream::MessageHandler count = [&](const ResticMessage&) { ++messages; };
        std::string chunk;
        std::string pending;
        chunk.reserve(chunkSize);
        std::size_t allocationsAtStart = 0;
        std::size_t base = 0;
        for (std::int64_t next = 0; next < lines || !pending.empty();) {
            chunk.clear();
            while (chunk.size() < chunkSize && (next < lines || !pending.empty())) {
                if (pending.empty()) {
                    pending = line(next++);
                }
                const auto take = std::min(chunkSize - chunk.size(), pending.size());
                chunk.append(pending, 0, take);
                pending.erase(0, take);
            }
            if (base == 0 && next > warmUpLines) {
                base = bench::liveHeapBytes.load();
                bench::resetPeakHeap();
            }
            // Only the stream's own allocations count, not those that made the text.
            const std::size_t before = bench::allocationCount.load();
            stream.consume(chunk, count);
            allocations += base == 0 ? 0 : bench::allocationCount.load() - before;
            allocationsAtStart += base == 0 ? bench::allocationCount.load() - before : 0;
        }
        stream.finish(count);
        peak = bench::peakHeapAbove(base);
        state.counters["first_lines_allocations"] = static_cast<double>(allocationsAtStart);
    }
    if (messages != lines) {
        state.SkipWithError("not every line decoded");
    }
    state.counters["allocations_after_first_lines"] = static_cast<double>(allocations);
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_NodeLines(benchmark::State& state) {
    decodeCounting(state, &nodeLine);
}

void BM_StatusLines(benchmark::State& state) {
    decodeCounting(state, &statusLine);
}

// A line accumulator holds at most its longest line, however much passes through it.
void BM_SplittingLines(benchmark::State& state) {
    std::string sample;
    for (std::int64_t i = 0; sample.size() < 4 * 1024 * 1024; ++i) {
        sample += statusLine(i) + nodeLine(i);
        if (i == 500) {
            sample += std::string(500000, 'x') + "\n";
        }
    }
    std::size_t peak = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t base = bench::liveHeapBytes.load();
        const std::size_t before = bench::allocationCount.load();
        bench::resetPeakHeap();
        LineAccumulator accumulator(LineAccumulator::defaultMaximumLineLength);
        std::size_t lines = 0;
        std::size_t at = 0;
        for (std::size_t fed = 0; fed < 200 * 1000 * 1000;) {
            const auto chunk = std::string_view(sample).substr(at, chunkSize);
            accumulator.append(chunk, [&](std::string_view) { ++lines; });
            fed += chunk.size();
            at = (at + chunk.size()) % sample.size();
        }
        benchmark::DoNotOptimize(lines);
        peak = bench::peakHeapAbove(base);
        allocations = bench::allocationCount.load() - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(BM_NodeLines)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusLines)->Arg(2000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplittingLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
