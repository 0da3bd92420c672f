/*
 * Builds the shared browsing repository once for each test process. make writes an awkward file
 * tree under a temporary folder that lasts as long as the process, creates a repository with the
 * real restic, backs up the home and other folders in a single run, and keeps the first snapshot
 * listed. browsingSnapshot returns that result through a function-local static. filesEqual
 * compares two files in 64 KiB pieces.
 */
#include "tests/support/BrowsingSnapshot.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>

#include <fstream>

namespace stowlark::test {

namespace {

namespace fs = std::filesystem;

void writeLargeFile(const fs::path& path) {
    // A repeated block of random bytes: written and backed up quickly, yet every block of
    // the dump is checked against the source.
    const auto block = pseudoRandomBytes(std::size_t{1} << 20, 7);
    // Each pass writes the 1 MiB block followed by the running offset in decimal, so neighbouring
    // pieces differ and the file ends slightly larger than largeFileSize.
    std::ofstream file(path, std::ios::binary);
    for (std::size_t written = 0; written < BrowsingSnapshot::largeFileSize;
         written += block.size()) {
        file << block << written;
    }
}

BrowsingSnapshot make() {
    // Kept for the life of the process: the folder is removed when the process ends.
    static const TemporaryFolder root;
    BrowsingSnapshot made;
    made.folder = root.path();
    made.home = (root / "home").string();
    made.other = (root / "other").string();
    const fs::path home = made.home;
    const fs::path documents = home / "Documents";
    for (const char* name :
         {"monthly-report.pdf", "with space.txt", "line\nbreak.txt", BrowsingSnapshot::nonUtf8Name,
          "file9", "file10", "B.txt", "a.txt", BrowsingSnapshot::globName}) {
        writeFile(documents / name, std::string("content of ") + name);
    }
    writeFile(documents / "REPORTS" / "summary.txt", "summary");
    fs::create_directories(documents / "empty");
    // The relative target a.txt resolves inside Documents.
    fs::create_symlink("a.txt", documents / "link");
    writeFile(home / "Music" / "silence.mp3", "");
    for (std::size_t i = 0; i < BrowsingSnapshot::hitCount; ++i) {
        // Zero-padded to three digits: hit-000.txt to hit-209.txt.
        writeFile(home / "many" / fmt::format("hit-{:03}.txt", i), fmt::format("hit {}", i));
    }
    fs::create_directories(home / "large");
    writeLargeFile(home / "large" / "big.bin");
    writeFile(fs::path(made.other) / "notes.txt", "notes");

    made.repository = {made.repositoryFolder().string(), "browsing password", {}};
    ResticDriver driver(resticExecutable, made.cacheFolder());
    driver.initializeRepository(made.repository);
    // Both folders go into one backup run, so one snapshot holds them both, under the host name
    // browsing-host.
    driver.backup(made.repository, {made.home, made.other}, {}, {}, "browsing-host", false, false);
    // at throws if restic listed no snapshot.
    made.snapshot = driver.listSnapshots(made.repository).at(0);
    return made;
}

} // namespace

const BrowsingSnapshot& browsingSnapshot() {
    // C++ initialises a function-local static once, on the first call, even when calls come from
    // several threads at once.
    static const BrowsingSnapshot made = make();
    return made;
}

bool filesEqual(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    // A file that cannot be opened counts as unequal.
    if (!first || !second) {
        return false;
    }
    std::string left(1 << 16, '\0');
    std::string right(1 << 16, '\0');
    while (true) {
        first.read(left.data(), static_cast<std::streamsize>(left.size()));
        second.read(right.data(), static_cast<std::streamsize>(right.size()));
        // Pieces of different lengths mean the files differ in size; otherwise their bytes are
        // compared.
        if (first.gcount() != second.gcount() ||
            left.compare(0, static_cast<std::size_t>(first.gcount()), right, 0,
                         static_cast<std::size_t>(second.gcount())) != 0) {
            return false;
        }
        // Both streams read nothing in the same round, so they ended together with every piece
        // equal.
        if (first.gcount() == 0) {
            return true;
        }
    }
}

} // namespace stowlark::test
