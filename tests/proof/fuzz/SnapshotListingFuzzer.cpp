// Reads arbitrary files as a kept listing: the input holds a byte of choices, then the
// manifest, nodes, names, parents and offsets files, separated by "\xfe\xffpart". The choices
// may mend the manifest's counts, owner and checksums to fit the files and the entry opened,
// so that damaged records reach the reader past its checks at opening, as damage made after
// the check of a run does.
// Opening and every answer may throw SnapshotListingRecord::Damaged; nothing may crash, hang
// or throw anything else.

#include "proof/browsing/ListingChecksum.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace stowlark;
namespace files = SnapshotListingFiles;

constexpr std::string_view separator = "\xfe\xffpart";

enum Choice : std::uint8_t {
    mendCounts = 1,
    mendChecksums = 2,
    mendOwner = 4,
};

// Whose entry is opened; the seeds' manifests name it.
const SnapshotListingOwner owner{"0F0F0F0F-0000-4000-8000-000000000056", std::string(64, 'f')};

// The entry lies in a folder named by the process; libFuzzer ends without running exit
// handlers, so each run first removes the folders of runs that are gone.
const std::filesystem::path& entryFolder() {
    static const std::filesystem::path folder = [] {
        const auto temporary = std::filesystem::temp_directory_path();
        constexpr std::string_view prefix = "listing-fuzz-";
        std::error_code error;
        for (const auto& old : std::filesystem::directory_iterator(temporary, error)) {
            const auto name = old.path().filename().string();
            if (name.starts_with(prefix) &&
                ::kill(std::atoi(name.c_str() + prefix.size()), 0) != 0 && errno == ESRCH) {
                std::filesystem::remove_all(old.path(), error);
            }
        }
        auto made = temporary / (std::string(prefix) + std::to_string(::getpid()));
        std::filesystem::remove_all(made, error);
        std::filesystem::create_directory(made);
        return made;
    }();
    return folder;
}

void write(const char* name, std::string_view bytes) {
    std::ofstream(entryFolder() / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void mend(std::string& manifestText, std::uint8_t choices, const std::vector<std::string>& parts) {
    auto manifest = nlohmann::json::parse(manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        return;
    }
    if (choices & mendCounts) {
        manifest["format"] = SnapshotListingRecord::formatVersion;
        manifest["nodeBytes"] = parts[1].size();
        manifest["nameBytes"] = parts[2].size();
        manifest["nodes"] = parts[3].size() / 16;
        if (!manifest.contains("order")) {
            manifest["order"] = "";
        }
    }
    if (choices & mendOwner) {
        manifest["destination"] = owner.destination;
        manifest["snapshot"] = owner.snapshot;
    }
    if (choices & mendChecksums) {
        manifest[files::checksumsKey] = {{files::nodes, ListingChecksum::of(parts[1])},
                                         {files::names, ListingChecksum::of(parts[2])},
                                         {files::parents, ListingChecksum::of(parts[3])},
                                         {files::offsets, ListingChecksum::of(parts[4])}};
        manifest[files::manifestChecksumKey] = SnapshotListing::manifestChecksum(manifest);
    }
    manifestText = manifest.dump();
}

// Every answer the entry gives: the folder of each record the index names, each record by
// its path, and searches.
void useWhole(const SnapshotListing& listing, std::string_view nodes, std::string_view parents) {
    (void)listing.children("/");
    for (std::size_t at = 0; at + 16 <= parents.size() && at < 16 * 64; at += 16) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, parents.data() + at + 8, sizeof offset);
        try {
            const auto node = SnapshotListingRecord::decode(nodes, offset);
            (void)listing.childCountAtMost(SnapshotListingRecord::parentPath(node.path));
            (void)listing.children(SnapshotListingRecord::parentPath(node.path));
            (void)listing.node(node.path);
        } catch (const SnapshotListingRecord::Damaged&) {
        }
    }
    for (const std::string_view needle : {"", "a", "hit-"}) {
        std::size_t matches = 0;
        listing.search(needle, [&](const ResticNode&) { return ++matches < 500; });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto choices = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> parts;
    for (std::size_t at = 0; parts.size() < 5;) {
        const auto end = input.find(separator, at);
        parts.emplace_back(input.substr(at, end == std::string_view::npos ? input.npos : end - at));
        at = end == std::string_view::npos ? input.size() : end + separator.size();
    }
    mend(parts[0], choices, parts);
    const char* names[] = {files::manifest, files::nodes, files::names, files::parents,
                           files::offsets};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        write(names[i], parts[i]);
    }
    try {
        if (const auto listing = SnapshotListing::open(entryFolder(), owner)) {
            useWhole(*listing, parts[1], parts[3]);
        }
    } catch (const SnapshotListingRecord::Damaged&) {
    }
    return 0;
}
