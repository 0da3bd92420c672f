#include "proof/browsing/SnapshotListingWriter.hpp"

#include "core/system/PrivateFolders.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/BrowsingOrder.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace stowlark {

namespace {

// Written in pieces of this size, so that a million nodes never sit in memory at once.
constexpr std::size_t flushSize = 1 << 20;

int openPrivate(const std::filesystem::path& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "write " + path.string());
    }
    // The umask may have left bits for others on a file that existed already.
    ::fchmod(fd, 0600);
    return fd;
}

void syncData(int fd, const std::filesystem::path& path) {
    // The manifest must never reach the disk before the data it vouches for.
    if (::fdatasync(fd) != 0 && errno != EINVAL) {
        throw std::system_error(errno, std::generic_category(), "write " + path.string());
    }
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write " + path.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

template <typename T>
void writeArray(const std::filesystem::path& path, const std::vector<T>& values) {
    const int fd = openPrivate(path);
    try {
        writeAll(fd,
                 std::string_view(reinterpret_cast<const char*>(values.data()),
                                  values.size() * sizeof(T)),
                 path);
        syncData(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

} // namespace

SnapshotListingWriter::SnapshotListingWriter(std::filesystem::path folder)
    : folder_(std::move(folder)) {
    createPrivateFolders(folder_);
    std::error_code ignored;
    std::filesystem::remove(folder_ / SnapshotListingFiles::manifest, ignored);
    nodesFile_ = openPrivate(folder_ / SnapshotListingFiles::nodes);
    namesFile_ = openPrivate(folder_ / SnapshotListingFiles::names);
}

SnapshotListingWriter::~SnapshotListingWriter() {
    if (nodesFile_ >= 0) {
        ::close(nodesFile_);
    }
    if (namesFile_ >= 0) {
        ::close(namesFile_);
    }
}

void SnapshotListingWriter::add(const ResticNode& node) {
    const std::uint64_t offset = nodesWritten_ + nodeBytes_.size();
    SnapshotListingRecord::append(nodeBytes_, node);
    parents_.emplace_back(
        SnapshotListingRecord::pathHash(SnapshotListingRecord::parentPath(node.path)),
        offsets_.size());
    offsets_.push_back(offset);
    orderNames_.append(node.name);
    nameEnds_.push_back(orderNames_.size());
    isDirectory_.push_back(node.isDirectory());
    // Names are kept lowered and NUL-terminated (no name holds a NUL), so that a search is one
    // pass over them.
    nameBytes_.append(BrowsingOrder::lowercased(node.name));
    nameBytes_.push_back('\0');
    flush(false);
}

void SnapshotListingWriter::flush(bool force) {
    if (force || nodeBytes_.size() >= flushSize) {
        writeAll(nodesFile_, nodeBytes_, folder_ / SnapshotListingFiles::nodes);
        nodesWritten_ += nodeBytes_.size();
        nodeBytes_.clear();
    }
    if (force || nameBytes_.size() >= flushSize) {
        writeAll(namesFile_, nameBytes_, folder_ / SnapshotListingFiles::names);
        namesWritten_ += nameBytes_.size();
        nameBytes_.clear();
    }
}

void SnapshotListingWriter::finish() {
    flush(true);
    syncData(nodesFile_, folder_ / SnapshotListingFiles::nodes);
    syncData(namesFile_, folder_ / SnapshotListingFiles::names);
    const auto order = orderFolders();
    writeArray(folder_ / SnapshotListingFiles::parents, parents_);
    writeArray(folder_ / SnapshotListingFiles::offsets, offsets_);
    nlohmann::json manifest{{"format", SnapshotListingRecord::formatVersion},
                            {"nodes", offsets_.size()},
                            {"nodeBytes", nodesWritten_},
                            {"nameBytes", namesWritten_},
                            {"order", order}};
    const auto temporary = folder_ / (std::string(SnapshotListingFiles::manifest) + ".new");
    const int fd = openPrivate(temporary);
    try {
        writeAll(fd, manifest.dump(), temporary);
        syncData(fd, temporary);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    std::filesystem::rename(temporary, folder_ / SnapshotListingFiles::manifest);
}

std::string SnapshotListingWriter::orderFolders() {
    // Sorted by folder, so that a folder's entries lie together; then each folder is put in
    // the order the restore screen shows, once here rather than at every opening.
    std::sort(parents_.begin(), parents_.end());
    const BrowsingOrder::Sorter sorter;
    std::vector<BrowsingOrder::Entry> folder;
    for (std::size_t first = 0, last = 0; first < parents_.size(); first = last) {
        last = first;
        while (last < parents_.size() && parents_[last].first == parents_[first].first) {
            ++last;
        }
        if (last - first > 1) {
            // Another folder whose path has the same hash shares the run; each keeps its
            // own order within it.
            folder.clear();
            for (auto index = first; index < last; ++index) {
                const auto node = parents_[index].second;
                const auto start = node == 0 ? 0 : nameEnds_[node - 1];
                folder.push_back(
                    {isDirectory_[node],
                     std::string_view(orderNames_).substr(start, nameEnds_[node] - start), node});
            }
            sorter.sort(folder);
            for (auto index = first; index < last; ++index) {
                parents_[index].second = folder[index - first].position;
            }
        }
        for (auto index = first; index < last; ++index) {
            parents_[index].second = offsets_[parents_[index].second];
        }
    }
    return sorter.orderName();
}

} // namespace stowlark
