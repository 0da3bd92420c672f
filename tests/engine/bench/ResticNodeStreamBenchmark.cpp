// Decodes an "ls --json --recursive" stream of 1,000,000 nodes into ResticNode values, fed in
// 64 KiB chunks, with the caller keeping no nodes; reports the peak heap of the decoding.

#include "engine/output/ResticJSONStream.hpp"
#include "tests/engine/bench/HeapCounter.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace stowlark {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;

// nodeLine is one node as restic 0.19 lists it; every tenth entry is a folder, a few are
// symbolic links.
std::string nodeLine(std::int64_t index) {
    const auto folder = index / 10;
    if (index % 10 == 0) {
        return fmt::format(
            "{{\"name\":\"folder-{0}\",\"type\":\"dir\",\"path\":\"/home/alice/Documents/"
            "folder-{0}\",\"uid\":1000,\"gid\":1000,\"mode\":2147484141,\"permissions\":"
            "\"drwxr-xr-x\",\"mtime\":\"2024-05-01T10:11:12.123456789+02:00\",\"atime\":"
            "\"2024-05-01T10:11:12.123456789+02:00\",\"ctime\":\"2024-05-01T10:11:12.123456789+"
            "02:00\",\"inode\":{1},\"message_type\":\"node\",\"struct_type\":\"node\"}}\n",
            folder, 1000000 + index);
    }
    return fmt::format(
        "{{\"name\":\"photo-{0}.jpg\",\"type\":\"{2}\",\"path\":\"/home/alice/Documents/folder-{1}"
        "/photo-{0}.jpg\",\"uid\":1000,\"gid\":1000,\"size\":{3},\"mode\":420,\"permissions\":"
        "\"-rw-r--r--\",\"mtime\":\"2024-05-01T10:11:12.123456789+02:00\",\"atime\":"
        "\"2024-05-01T10:11:12.123456789Z\",\"ctime\":\"2024-05-01T10:11:12Z\",\"inode\":{4},"
        "{5}\"message_type\":\"node\",\"struct_type\":\"node\"}}\n",
        index, folder, index % 97 == 0 ? "symlink" : "file", index * 4099 % 100000000,
        1000000 + index, index % 97 == 0 ? "\"linktarget\":\"../elsewhere\"," : "");
}

// NodeStreamSource produces the stream chunk by chunk, so that its length does not show in
// the heap; making the text is timed apart and subtracted.
class NodeStreamSource {
public:
    explicit NodeStreamSource(std::int64_t nodes) : nodes_(nodes) {}

    bool nextChunk(std::string& chunk) {
        chunk.clear();
        while (chunk.size() < chunkSize && (next_ < nodes_ || !pending_.empty())) {
            if (pending_.empty()) {
                pending_ = nodeLine(next_++);
            }
            const auto take = std::min(chunkSize - chunk.size(), pending_.size());
            chunk.append(pending_, 0, take);
            pending_.erase(0, take);
        }
        return !chunk.empty();
    }

private:
    std::int64_t nodes_;
    std::int64_t next_ = 0;
    std::string pending_;
};

void decodeNodes(benchmark::State& state) {
    const std::int64_t nodes = state.range(0);
    std::vector<std::string> chunks;
    std::size_t peak = 0;
    std::int64_t decoded = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NodeStreamSource source(nodes);
        std::string chunk;
        chunk.reserve(chunkSize);
        const std::size_t base = bench::liveHeapBytes.load();
        bench::resetPeakHeap();
        state.ResumeTiming();
        ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
        decoded = 0;
        bytes = 0;
        while (true) {
            state.PauseTiming();
            const bool more = source.nextChunk(chunk);
            bytes += chunk.size();
            state.ResumeTiming();
            if (!more) {
                break;
            }
            for (const auto& message : stream.consume(chunk)) {
                decoded += message.is<ResticNode>() ? 1 : 0;
            }
        }
        decoded += static_cast<std::int64_t>(stream.finish().size());
        peak = bench::peakHeapAbove(base);
    }
    if (decoded != nodes) {
        state.SkipWithError("not every node decoded");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * nodes);
    state.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(decodeNodes)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace stowlark
