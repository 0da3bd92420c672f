// Decodes restic's "ls --json" node lines through the JSON message stream, fed in 64 KiB
// chunks as a pipe delivers them: a generated stream of 1,000,000 nodes, and restic 0.14's
// real answer for a snapshot of 300,000 files. Beside it, in the same run and on the same
// bytes, a bare simdjson loop parses each line and fills the same fields of one ResticNode.
// The two alternate for a few rounds; reported are each one's best rate and their ratio.

#include "engine/output/ResticJSONStream.hpp"
#include "tests/engine/bench/ListingRepository.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace stowlark {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;
constexpr int rounds = 5;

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

std::string generatedStream(std::int64_t nodes) {
    std::string text;
    for (std::int64_t i = 0; i < nodes; ++i) {
        text += nodeLine(i);
    }
    return text;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// throughStream decodes the bytes as the driver does and counts the nodes.
std::int64_t throughStream(std::string_view bytes) {
    std::int64_t nodes = 0;
    const ResticJSONStream::MessageHandler count = [&](const ResticMessage& message) {
        nodes += message.is<ResticNode>() ? 1 : 0;
    };
    ResticJSONStream stream(LineAccumulator::defaultMaximumLineLength);
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
        stream.consume(bytes.substr(at, chunkSize), count);
    }
    stream.finish(count);
    return nodes;
}

// readText and the rest fill one field the plainest way simdjson allows.
template <typename Value> void readText(Value&& value, std::string& out) {
    std::string_view text;
    if (!value.get_string().get(text)) {
        out.assign(text);
    }
}
template <typename Value> void readDate(Value&& value, std::optional<Date>& out) {
    std::string_view text;
    if (!value.get_string().get(text)) {
        out = parseInternetDateTime(text, true);
    }
}

// bareSimdjson parses each line of a padded copy of the bytes in place and fills a
// ResticNode by its keys, with nothing else around it; it counts the lines with a name.
std::int64_t bareSimdjson(const simdjson::padded_string& bytes) {
    namespace ondemand = simdjson::ondemand;
    ondemand::parser parser;
    ResticNode node;
    std::int64_t nodes = 0;
    const char* at = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
        lineEnd = lineEnd != nullptr ? lineEnd : end;
        const auto length = static_cast<std::size_t>(lineEnd - at);
        ondemand::document document;
        ondemand::object object;
        if (!parser.iterate(at, length, length + simdjson::SIMDJSON_PADDING).get(document) &&
            !document.get_object().get(object)) {
            bool named = false;
            for (auto result : object) {
                ondemand::field field;
                if (std::move(result).get(field)) {
                    break;
                }
                const char* keyStart = field.key().raw();
                const std::string_view key(keyStart, std::strchr(keyStart, '"') - keyStart);
                auto& value = field.value();
                std::int64_t number = 0;
                std::uint64_t whole = 0;
                if (key == "name") {
                    readText(value, node.name);
                    named = true;
                } else if (key == "type") {
                    readText(value, node.type);
                } else if (key == "path") {
                    readText(value, node.path);
                } else if (key == "uid" && !value.get_int64().get(number)) {
                    node.uid = number;
                } else if (key == "gid" && !value.get_int64().get(number)) {
                    node.gid = number;
                } else if (key == "size" && !value.get_int64().get(number)) {
                    node.size = number;
                } else if (key == "mode" && !value.get_uint64().get(whole)) {
                    node.mode = static_cast<std::uint32_t>(whole);
                } else if (key == "permissions") {
                    readText(value, node.permissions.emplace());
                } else if (key == "mtime") {
                    readDate(value, node.mtime);
                } else if (key == "atime") {
                    readDate(value, node.atime);
                } else if (key == "ctime") {
                    readDate(value, node.ctime);
                } else if (key == "inode" && !value.get_uint64().get(whole)) {
                    node.inode = whole;
                } else if (key == "linktarget") {
                    readText(value, node.linkTarget.emplace());
                }
            }
            nodes += named ? 1 : 0;
        }
        at = lineEnd + 1;
    }
    benchmark::DoNotOptimize(node);
    return nodes;
}

void compare(benchmark::State& state, const char* name, const std::string& bytes,
             std::int64_t expectedNodes) {
    const simdjson::padded_string padded(bytes);
    double streamSeconds = 1e9;
    double bareSeconds = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::int64_t streamNodes = 0;
            std::int64_t bareNodes = 0;
            streamSeconds =
                std::min(streamSeconds, secondsOf([&] { streamNodes = throughStream(bytes); }));
            bareSeconds =
                std::min(bareSeconds, secondsOf([&] { bareNodes = bareSimdjson(padded); }));
            if (streamNodes != expectedNodes || bareNodes != expectedNodes) {
                state.SkipWithError("not every node decoded");
                return;
            }
        }
        state.SetIterationTime(streamSeconds);
    }
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    state.counters["stream_MB"] = megabytes;
    state.counters["stream_MBps"] = megabytes / streamSeconds;
    state.counters["bare_simdjson_MBps"] = megabytes / bareSeconds;
    state.counters["ratio"] = bareSeconds / streamSeconds;
    fmt::print("{}: stream {:.0f} MB/s, bare simdjson {:.0f} MB/s, ratio {:.2f}\n", name,
               megabytes / streamSeconds, megabytes / bareSeconds, bareSeconds / streamSeconds);
}

void BM_GeneratedNodes(benchmark::State& state) {
    constexpr std::int64_t nodes = 1000000;
    compare(state, "generated nodes", generatedStream(nodes), nodes);
}

void BM_ResticListingOf300000Files(benchmark::State& state) {
    const auto repository = bench::listingRepository();
    const std::string bytes = test::readFile(repository.listing());
    // Every line but the snapshot's is a node.
    const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
    compare(state, "restic 0.14 listing", bytes, lines - 1);
}

BENCHMARK(BM_GeneratedNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResticListingOf300000Files)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
