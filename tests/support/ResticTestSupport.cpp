#include "tests/support/ResticTestSupport.hpp"

#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <regex>
#include <thread>

namespace stowlark::test {

void SourceTree::write(const std::filesystem::path& source) {
    writeFile(source / "docs" / "readme.txt", "hello from the readme\n");
    writeFile(source / "docs" / globFileName, "a name full of glob characters\n");
    writeFile(source / "data" / "big.bin", pseudoRandomBytes(700 * 1024, 12345));
    for (int i = 0; i < smallFileCount; ++i) {
        writeFile(source / "many" / ("file-" + std::to_string(i) + ".txt"),
                  "small " + std::to_string(i));
    }
}

std::string pseudoRandomBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

bool waitForLockFile(const std::filesystem::path& repository) {
    static const std::regex lockName("[0-9a-f]{64}");
    for (int i = 0; i < 600; ++i) {
        for (const auto& file : filesUnder(repository / "locks")) {
            if (std::regex_match(file.filename().string(), lockName)) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace stowlark::test
