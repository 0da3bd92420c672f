/*
 * Gives the tests a catalogue of ways to damage a written listing entry on disk, each a label
 * paired with a function that changes the entry's files in place. The helpers read a whole file,
 * overwrite bytes at an offset, fill a file with zeros or with fixed pseudo-random bytes, and list
 * the record offsets held in the parents file. applyUnnoticed wraps any case so that the damaged
 * files keep the access and modification times they had before.
 */
#include "tests/support/ListingDamage.hpp"

#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace stowlark::test {

namespace {

namespace fs = std::filesystem;
namespace files = SnapshotListingFiles;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void zeroAll(const fs::path& file) {
    overwrite(file, 0, std::string(fs::file_size(file), '\0'));
}

void randomAll(const fs::path& file) {
    // A fixed seed gives the same bytes on every run, so a failure repeats.
    std::mt19937_64 random(47);
    std::string bytes(fs::file_size(file), '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    overwrite(file, 0, bytes);
}

// The record offsets of the folder index, in its order.
std::vector<std::uint64_t> recordOffsets(const fs::path& entry) {
    const auto parents = contents(entry / files::parents);
    std::vector<std::uint64_t> offsets;
    // The parents file is read as 16-byte entries whose second 8 bytes hold a record's offset in
    // the nodes file, in host byte order; a trailing piece shorter than 16 bytes is ignored.
    for (std::size_t at = 0; at + 16 <= parents.size(); at += 16) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, parents.data() + at + 8, sizeof offset);
        offsets.push_back(offset);
    }
    return offsets;
}

void replaceByFifo(const fs::path& file) {
    // mkfifo fails on an existing path, so the file goes first. A FIFO has no size, and opening it
    // for reading waits for a writer.
    fs::remove(file);
    if (::mkfifo(file.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo " + file.string());
    }
}

} // namespace

void overwrite(const fs::path& file, std::uint64_t offset, const std::string& bytes) {
    // Opened for both reading and writing, the file is neither truncated nor created, so a missing
    // file leaves the stream failed and ends in the exception below.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot damage " + file.string());
    }
}

void applyUnnoticed(const ListingDamage& damage, const fs::path& entry) {
    // Times are taken with lstat before the damage, one for each entry present now; a file later
    // replaced keeps its path, so the FIFO or link put there gets the old times too.
    std::vector<std::pair<fs::path, struct stat>> times;
    for (const auto& file : fs::directory_iterator(entry)) {
        struct stat info {};
        ::lstat(file.path().c_str(), &info);
        times.emplace_back(file.path(), info);
    }
    damage.apply(entry);
    for (const auto& [path, info] : times) {
        // AT_SYMLINK_NOFOLLOW sets a link's own times rather than those of the file it names, such
        // as /dev/zero.
        const struct timespec back[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), back, AT_SYMLINK_NOFOLLOW);
    }
}

std::vector<ListingDamage> listingDamages() {
    return {
        {"a 4 KiB page of nodes zeroed",
         [](const fs::path& entry) {
             overwrite(entry / files::nodes, 4096, std::string(4096, '\0'));
         }},
        {"a record's path byte changed",
         [](const fs::path& entry) {
             // The first record two folders deep: its folder's first letter changes.
             const auto nodes = contents(entry / files::nodes);
             for (const auto offset : recordOffsets(entry)) {
                 const auto node = SnapshotListingRecord::decode(nodes, offset);
                 if (std::count(node.path.begin(), node.path.end(), '/') >= 2) {
                     // The path follows the record's 40-byte header.
                     const char changed = node.path[1] == 'x' ? 'y' : 'x';
                     // Writing '/' and the new letter over the path's first two bytes moves the
                     // record to another folder: /photos/2020 becomes /xhotos/2020, and a path
                     // already starting with x gets y instead.
                     overwrite(entry / files::nodes, offset + 40, std::string(1, '/') + changed);
                     return;
                 }
             }
             throw std::runtime_error("no record two folders deep");
         }},
        {"a parents offset zeroed",
         [](const fs::path& entry) {
             const auto count = recordOffsets(entry).size();
             // This targets the middle entry's offset field: with 10 entries, entry 5 starts at
             // byte 80 and its offset at byte 88.
             overwrite(entry / files::parents, (count / 2) * 16 + 8, std::string(8, '\0'));
         }},
        {"names zeroed", [](const fs::path& entry) { zeroAll(entry / files::names); }},
        {"offsets zeroed", [](const fs::path& entry) { zeroAll(entry / files::offsets); }},
        {"nodes zeroed", [](const fs::path& entry) { zeroAll(entry / files::nodes); }},
        {"parents zeroed", [](const fs::path& entry) { zeroAll(entry / files::parents); }},
        {"a node count whose sizes wrap",
         [](const fs::path& entry) {
             auto manifest = nlohmann::json::parse(contents(entry / files::manifest));
             // 2^62 times a 16-byte parents entry is 2^66, which wraps to 0 in 64 bits, the size
             // the parents file is cut to below.
             manifest["nodes"] = std::uint64_t{1} << 62;
             // With the manifest's own checksum mended, the count reaches the reader.
             manifest[files::manifestChecksumKey] = SnapshotListing::manifestChecksum(manifest);
             std::ofstream(entry / files::manifest, std::ios::trunc) << manifest.dump();
             fs::resize_file(entry / files::parents, 0);
             fs::resize_file(entry / files::offsets, 0);
         }},
        {"nodes cut short",
         [](const fs::path& entry) {
             // Half the size, rounded down, so the later records are cut.
             fs::resize_file(entry / files::nodes, fs::file_size(entry / files::nodes) / 2);
         }},
        {"random bytes in nodes", [](const fs::path& entry) { randomAll(entry / files::nodes); }},
        {"random bytes in parents",
         [](const fs::path& entry) { randomAll(entry / files::parents); }},
        {"the manifest's version changed",
         [](const fs::path& entry) {
             auto manifest = nlohmann::json::parse(contents(entry / files::manifest));
             auto snapshot = manifest["snapshot"].get<std::string>();
             // The last character flips between '0' and '1', any other character becoming '0', so
             // another snapshot is named; the checksum is left as it was.
             snapshot.back() = snapshot.back() == '0' ? '1' : '0';
             manifest["snapshot"] = snapshot;
             std::ofstream(entry / files::manifest, std::ios::trunc) << manifest.dump();
         }},
        {"the manifest's order changed",
         [](const fs::path& entry) {
             auto manifest = nlohmann::json::parse(contents(entry / files::manifest));
             manifest["order"] = "another order";
             std::ofstream(entry / files::manifest, std::ios::trunc) << manifest.dump();
         }},
        {"random bytes in the manifest",
         [](const fs::path& entry) { randomAll(entry / files::manifest); }},
        {"a FIFO in place of nodes",
         [](const fs::path& entry) { replaceByFifo(entry / files::nodes); }},
        {"a FIFO in place of the manifest",
         [](const fs::path& entry) { replaceByFifo(entry / files::manifest); }},
        {"the manifest a link to /dev/zero",
         [](const fs::path& entry) {
             fs::remove(entry / files::manifest);
             // /dev/zero reads as endless zeros and is not a regular file.
             fs::create_symlink("/dev/zero", entry / files::manifest);
         }},
        {"names a link to the nodes",
         [](const fs::path& entry) {
             fs::remove(entry / files::names);
             // The relative target resolves in the link's own folder, so names reads as this
             // entry's nodes file.
             fs::create_symlink(files::nodes, entry / files::names);
         }},
    };
}

} // namespace stowlark::test
