#pragma once

// The snapshot the browsing benchmarks read: 1,000,000 empty files, made once with the real
// restic and kept under the temporary folder (never in the source tree): 100,000 files in
// "big" and 900 folders of 1,000 files under "tree".

#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace stowlark::bench {

inline constexpr std::size_t bigFolderFiles = 100000;
inline constexpr std::size_t treeFolders = 900;
inline constexpr std::size_t filesPerTreeFolder = 1000;
inline constexpr const char* password = "benchmark password";

/// MillionFiles is where the snapshot lies: its folder, the backed-up folder as stored, and
/// the snapshot's identifier.
struct MillionFiles {
    std::filesystem::path folder;
    std::string source;
    std::string snapshot;
    std::filesystem::path repository() const { return folder / "repo"; }
    ResticRepositoryReference reference() const { return {repository().string(), password, {}}; }
    /// browsed is the snapshot as the browser is given it: its identifier and its one path.
    ResticSnapshot browsed() const {
        ResticSnapshot made;
        made.id = snapshot;
        made.paths = {source};
        return made;
    }
    std::string big() const { return source + "/big"; }
    /// treeFolder is the stored path of one of the folders of 1,000 files.
    std::string treeFolder(std::size_t index) const {
        return source + fmt::format("/tree/d-{:03}", index);
    }
};

/// createEmptyFile makes a new empty file.
inline void createEmptyFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    ::close(descriptor);
}

// millionFiles finds the repository made by an earlier run, or makes it (several minutes,
// once per machine).
inline MillionFiles millionFiles(ResticDriver& driver) {
    const auto folder =
        std::filesystem::temp_directory_path() / "stowlark-bench" / "browsing-1000000";
    MillionFiles made{folder, (folder / "source").string(), {}};
    const auto complete = folder / "complete";
    if (!std::filesystem::exists(complete)) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(made.big());
        for (std::size_t i = 0; i < bigFolderFiles; ++i) {
            createEmptyFile(std::filesystem::path(made.big()) / fmt::format("note-{:07}.txt", i));
        }
        for (std::size_t d = 0; d < treeFolders; ++d) {
            const auto tree =
                std::filesystem::path(made.source) / "tree" / fmt::format("d-{:03}", d);
            std::filesystem::create_directories(tree);
            for (std::size_t j = 0; j < filesPerTreeFolder; ++j) {
                createEmptyFile(tree / fmt::format("note-{:07}.txt",
                                                   bigFolderFiles + d * filesPerTreeFolder + j));
            }
        }
        driver.initializeRepository(made.reference());
        driver.backup(made.reference(), {made.source}, {}, {}, "benchmark-host", false, false);
        // The files are no longer needed: only the snapshot is listed.
        std::filesystem::remove_all(made.source);
        test::writeFile(complete, driver.listSnapshots(made.reference()).at(0).id);
    }
    made.snapshot = test::readFile(complete);
    return made;
}

} // namespace stowlark::bench
