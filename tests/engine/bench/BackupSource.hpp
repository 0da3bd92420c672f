#pragma once

// The data that the backup benchmarks back up: 20,000 small files in folders of 200 and
// 20 files of 10 MiB, all random, always the same.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace stowlark::bench {

namespace fs = std::filesystem;

constexpr int smallFileCount = 20000;
constexpr int filesPerFolder = 200;
constexpr int largeFileCount = 20;
constexpr std::size_t largeFileSize = 10 * 1024 * 1024;

// writeRandomFile fills a file with incompressible bytes, a chunk at a time, so that the
// data never sits in this process's memory as a whole.
inline void writeRandomFile(const fs::path& path, std::size_t size, std::mt19937_64& generator) {
    std::vector<std::uint64_t> chunk(64 * 1024 / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t written = 0; written < size;) {
        for (auto& word : chunk) {
            word = generator();
        }
        const auto take = std::min(size - written, chunk.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(take));
        written += take;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

inline void writeSource(const fs::path& source) {
    std::mt19937_64 generator(20240501);
    std::uniform_int_distribution<std::size_t> smallSize(256, 4096);
    for (int i = 0; i < smallFileCount; ++i) {
        const auto folder = source / "small" / fmt::format("folder-{}", i / filesPerFolder);
        if (i % filesPerFolder == 0) {
            fs::create_directories(folder);
        }
        writeRandomFile(folder / fmt::format("file-{}.bin", i), smallSize(generator), generator);
    }
    fs::create_directories(source / "large");
    for (int i = 0; i < largeFileCount; ++i) {
        writeRandomFile(source / "large" / fmt::format("large-{}.bin", i), largeFileSize,
                        generator);
    }
}

} // namespace stowlark::bench
