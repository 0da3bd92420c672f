/*
 * Finds blobs inside the pack files of a local restic repository and overwrites bytes in them, the
 * way a failing disk damages data. resticOutput runs the restic under test with `cat` subcommands
 * and hands back its JSON. firstBlobOf scans every index file; dataBlobOf walks a snapshot's trees
 * from the root down to one file and then looks that blob up in the index. overwrite and
 * damageMiddle then write a fixed byte pattern at the offset that was found.
 */
#include "tests/support/RepositoryDamage.hpp"

#include "core/model/JsonCoding.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace stowlark::test {

std::string resticOutput(const std::filesystem::path& repository, const std::string& password,
                         const std::string& arguments) {
    // Standard error is discarded so that only JSON reaches the parser; if popen fails the output
    // stays empty.
    const std::string command = "RESTIC_PASSWORD='" + password + "' '" + resticExecutable +
                                "' --no-cache -r '" + repository.string() + "' " + arguments +
                                " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

PackPlace firstBlobOf(const std::filesystem::path& repository, const std::string& password,
                      const std::string& type) {
    PackPlace found;
    // Keeps the pack whose blob lengths add up to the most; only a strictly larger sum replaces
    // it, so for packs summing 300, 500 and 500 the first 500 is kept.
    std::int64_t largest = -1;
    for (const auto& index : filesUnder(repository / "index")) {
        const Json packs = Json::parse(resticOutput(repository, password,
                                                    "cat index " + index.filename().string()))
                               .at("packs");
        for (const auto& pack : packs) {
            const auto& blobs = pack.at("blobs");
            const bool only = std::all_of(blobs.begin(), blobs.end(), [&](const Json& blob) {
                return blob.at("type") == type;
            });
            std::int64_t size = 0;
            for (const auto& blob : blobs) {
                size += blob.at("length").get<std::int64_t>();
            }
            // Packs that mix blob types and packs without blobs are skipped.
            if (!only || blobs.empty() || size <= largest) {
                continue;
            }
            largest = size;
            const auto id = pack.at("id").get<std::string>();
            // A pack lies under data/ in a folder named by the first two characters of its id, so
            // id "ab12…" gives data/ab/ab12….
            found = {repository / "data" / id.substr(0, 2) / id,
                     blobs[0].at("offset").get<std::int64_t>(),
                     blobs[0].at("length").get<std::int64_t>()};
        }
    }
    return found;
}

PackPlace dataBlobOf(const std::filesystem::path& repository, const std::string& password,
                     const std::string& snapshotID, const std::string& storedPath,
                     std::size_t position) {
    // The walk starts from the snapshot's root tree id.
    auto tree = Json::parse(resticOutput(repository, password, "cat snapshot " + snapshotID))
                    .at("tree")
                    .get<std::string>();
    std::string blob;
    // relative_path drops the leading "/", so "/home/u/f" is walked as "home", "u", "f".
    const auto path = std::filesystem::path(storedPath).relative_path();
    // Each component loads the current tree blob; a middle component descends through its subtree,
    // and the last one takes content[position], where at() throws if the file has fewer blobs.
    for (auto component = path.begin(); component != path.end(); ++component) {
        const Json nodes =
            Json::parse(resticOutput(repository, password, "cat blob " + tree)).at("nodes");
        const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const Json& entry) {
            return entry.at("name") == component->string();
        });
        if (node == nodes.end()) {
            ADD_FAILURE() << "no " << *component << " in " << storedPath;
            // The empty PackPlace this returns makes damageMiddle's assertion fail.
            return {};
        }
        if (std::next(component) == path.end()) {
            blob = node->at("content").at(position).get<std::string>();
        } else {
            tree = node->at("subtree").get<std::string>();
        }
    }
    // The first index entry that holds the blob id wins.
    for (const auto& index : filesUnder(repository / "index")) {
        const Json packs = Json::parse(resticOutput(repository, password,
                                                    "cat index " + index.filename().string()))
                               .at("packs");
        for (const auto& pack : packs) {
            for (const auto& entry : pack.at("blobs")) {
                if (entry.at("id") == blob) {
                    const auto id = pack.at("id").get<std::string>();
                    return {repository / "data" / id.substr(0, 2) / id,
                            entry.at("offset").get<std::int64_t>(),
                            entry.at("length").get<std::int64_t>()};
                }
            }
        }
    }
    ADD_FAILURE() << "blob " << blob << " is in no index";
    return {};
}

void overwrite(const std::filesystem::path& file, std::int64_t offset, std::int64_t count) {
    // Pack files may be read-only, so owner write is added without removing the other bits.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const std::string bytes(static_cast<std::size_t>(count), '\xa5');
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0) << file;
    ASSERT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), offset),
              static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

void damageMiddle(const PackPlace& place) {
    ASSERT_FALSE(place.pack.empty()) << "no such pack";
    // For length 1000 this writes 100 bytes starting at offset + 450; for length 40 it overwrites
    // the whole blob starting at offset.
    const std::int64_t count = std::min<std::int64_t>(100, place.length);
    overwrite(place.pack, place.offset + (place.length - count) / 2, count);
}

} // namespace stowlark::test
