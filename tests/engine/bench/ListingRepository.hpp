#pragma once

// The repository the listing benchmarks read: a snapshot of 300,000 small files in 1,000
// folders, made with the real restic once and kept under the temporary folder (never in the
// source tree), with restic's own "ls --json" answer for it beside it.

#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace stowlark::bench {

struct ListingRepository {
    static constexpr std::size_t fileCount = 300000;
    static constexpr const char* password = "benchmark password";
    static constexpr const char* snapshot = "latest";

    std::filesystem::path folder;
    /// repository is the repository's location.
    std::filesystem::path repository() const { return folder / "repo"; }
    /// listing is what "restic ls --json latest" printed for it.
    std::filesystem::path listing() const { return folder / "ls.json"; }
    ResticRepositoryReference reference() const { return {repository().string(), password, {}}; }
};

/// listingRepository finds the repository made by an earlier run, or makes it (a few
/// minutes, once).
inline ListingRepository listingRepository() {
    namespace fs = std::filesystem;
    const ListingRepository made{fs::temp_directory_path() / "stowlark-bench" /
                                 fmt::format("listing-{}", ListingRepository::fileCount)};
    const auto complete = made.folder / "complete";
    if (fs::exists(complete)) {
        return made;
    }
    fs::remove_all(made.folder);
    fs::create_directories(made.folder);
    const test::TemporaryFolder work;
    const auto source = work / "home";
    for (std::size_t i = 0; i < ListingRepository::fileCount; ++i) {
        const auto folder =
            source / fmt::format("Projects-{:03}", i / 300) / (i % 3 == 0 ? "Drafts" : "Final");
        if (i % 300 == 0 || i % 300 == 1) {
            fs::create_directories(folder);
        }
        std::ofstream(folder / fmt::format("report-{:06} (version {}).txt", i, i % 7))
            << std::string(i % 257, 'x');
    }
    ResticDriver driver(test::resticExecutable, made.folder / "cache");
    driver.initializeRepository(made.reference());
    driver.backup(made.reference(), {source.string()}, {}, {}, "benchmark-host", false, false);
    ResticDriver::RunParameters parameters;
    parameters.repository = made.reference();
    parameters.capturingStandardOutput = true;
    const auto run = driver.run(
        ResticCommand::ls(ListingRepository::snapshot, std::nullopt, true, false), parameters);
    if (run.error || !run.rawStdout) {
        throw std::runtime_error("cannot list the benchmark repository");
    }
    std::ofstream(made.listing(), std::ios::binary) << *run.rawStdout;
    std::ofstream(complete) << "made\n";
    return made;
}

} // namespace stowlark::bench
