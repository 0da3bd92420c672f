#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace stowlark::test {

/// PackPlace is where one blob lies in a repository's data folder.
struct PackPlace {
    std::filesystem::path pack;
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

/// resticOutput runs the engine on the repository without a cache and gives its standard
/// output.
std::string resticOutput(const std::filesystem::path& repository, const std::string& password,
                         const std::string& arguments);

/// firstBlobOf is the first blob of the first pack holding only blobs of the type ("tree" or
/// "data"), the largest such pack for data, as the repository's index tells.
PackPlace firstBlobOf(const std::filesystem::path& repository, const std::string& password,
                      const std::string& type);

/// dataBlobOf is where the data blob at the position (0 for the first) of a file's content
/// lies, found through the snapshot's trees and the repository's index; storedPath is the
/// file's path as the snapshot stores it.
PackPlace dataBlobOf(const std::filesystem::path& repository, const std::string& password,
                     const std::string& snapshotID, const std::string& storedPath,
                     std::size_t position);

/// overwrite writes count bytes of 0xA5 at the offset, keeping the file's size.
void overwrite(const std::filesystem::path& file, std::int64_t offset, std::int64_t count);

/// damageMiddle overwrites up to 100 bytes in the middle of a blob, as a failing disk does.
void damageMiddle(const PackPlace& place);

} // namespace stowlark::test
