#include "proof/browsing/SnapshotListingWriter.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/PrivateFolders.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/BrowsingOrder.hpp"
#include "proof/browsing/ListingChecksum.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace stowlark {

namespace {

constexpr std::size_t flushSize = 1 << 20;

int openPrivate(const std::filesystem::path& path) {
    // Each file is made anew: a file there may be a hard link into another entry, which
    // writing through it would damage.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), "write " + path.string());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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

/// writeArray writes the values as they lie in memory and answers their checksum.
template <typename T>
std::string writeArray(const std::filesystem::path& path, const std::vector<T>& values) {
    const std::string_view bytes(reinterpret_cast<const char*>(values.data()),
                                 values.size() * sizeof(T));
    const auto checksum = ListingChecksum::of(bytes);
    const int fd = openPrivate(path);
    try {
        writeAll(fd, bytes, path);
        syncData(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return checksum;
}

// An order record: the node's record offset, 1 for a folder, then the name and a NUL.
constexpr std::size_t orderHeaderSize = sizeof(std::uint64_t) + 1;

} // namespace

/// OutputFile is one private file of the entry written in pieces of flushSize, so that a
/// million nodes never sit in memory at once.
class SnapshotListingWriter::OutputFile {
public:
    OutputFile(std::filesystem::path path, bool checked)
        : path_(std::move(path)), fd_(openPrivate(path_)) {
        if (checked) {
            checksum_.emplace();
        }
    }
    ~OutputFile() { ::close(fd_); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// position is where the next byte goes.
    std::uint64_t position() const { return written_ + pending_.size(); }
    std::string& pending() { return pending_; }
    void flush(bool force) {
        if (force || pending_.size() >= flushSize) {
            if (checksum_) {
                checksum_->update(pending_);
            }
            writeAll(fd_, pending_, path_);
            written_ += pending_.size();
            pending_.clear();
        }
    }
    /// sync puts what was written on the disk and answers its checksum.
    std::string sync() {
        flush(true);
        syncData(fd_, path_);
        return checksum_ ? checksum_->hex() : std::string();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    const std::filesystem::path path_;
    const int fd_;
    std::string pending_;
    std::uint64_t written_ = 0;
    // Only the files the entry keeps carry a checksum.
    std::optional<ListingChecksum> checksum_;
};

SnapshotListingWriter::SnapshotListingWriter(std::filesystem::path folder,
                                             SnapshotListingOwner owner)
    : folder_(std::move(folder)), owner_(std::move(owner)) {
    createPrivateFolders(folder_);
    std::error_code ignored;
    std::filesystem::remove(folder_ / SnapshotListingFiles::manifest, ignored);
    nodes_ = std::make_unique<OutputFile>(folder_ / SnapshotListingFiles::nodes, true);
    names_ = std::make_unique<OutputFile>(folder_ / SnapshotListingFiles::names, true);
    order_ = std::make_unique<OutputFile>(folder_ / SnapshotListingFiles::order, false);
}

SnapshotListingWriter::~SnapshotListingWriter() = default;

void SnapshotListingWriter::add(const ResticNode& node) {
    const std::uint64_t offset = nodes_->position();
    SnapshotListingRecord::append(nodes_->pending(), node);
    parents_.emplace_back(
        SnapshotListingRecord::pathHash(SnapshotListingRecord::parentPath(node.path)),
        order_->position());
    offsets_.push_back(offset);
    auto& order = order_->pending();
    order.append(reinterpret_cast<const char*>(&offset), sizeof offset);
    order.push_back(node.isDirectory() ? 1 : 0);
    order.append(node.name);
    order.push_back('\0');
    // Names are kept lowered and NUL-terminated (no name holds a NUL), so that a search is one
    // pass over them.
    names_->pending().append(BrowsingOrder::lowercased(node.name));
    names_->pending().push_back('\0');
    for (auto* file : {nodes_.get(), names_.get(), order_.get()}) {
        file->flush(false);
    }
}

void SnapshotListingWriter::finish() {
    nlohmann::json checksums;
    checksums[SnapshotListingFiles::nodes] = nodes_->sync();
    checksums[SnapshotListingFiles::names] = names_->sync();
    checksums[SnapshotListingFiles::offsets] =
        writeArray(folder_ / SnapshotListingFiles::offsets, offsets_);
    // The offsets are on disk: their memory goes before the order is read back.
    const auto nodeCount = offsets_.size();
    const auto nodeBytes = nodes_->position();
    const auto nameBytes = names_->position();
    offsets_ = {};
    order_->flush(true);
    std::string order(order_->position(), '\0');
    {
        const auto file = openRegularFile(order_->path(), Links::refuse);
        for (std::size_t done = 0; done < order.size();) {
            const auto count = ::pread(file.get(), order.data() + done, order.size() - done,
                                       static_cast<off_t>(done));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                throw std::system_error(count < 0 ? errno : EIO, std::generic_category(),
                                        "read " + order_->path().string());
            }
            done += static_cast<std::size_t>(count);
        }
    }
    const auto orderName = orderFolders(order);
    order = {};
    checksums[SnapshotListingFiles::parents] =
        writeArray(folder_ / SnapshotListingFiles::parents, parents_);
    std::error_code ignored;
    std::filesystem::remove(order_->path(), ignored);
    nlohmann::json manifest{{"format", SnapshotListingRecord::formatVersion},
                            {"destination", owner_.destination},
                            {"snapshot", owner_.snapshot},
                            {"nodes", nodeCount},
                            {"nodeBytes", nodeBytes},
                            {"nameBytes", nameBytes},
                            {"order", orderName},
                            {SnapshotListingFiles::checksumsKey, checksums}};
    manifest[SnapshotListingFiles::manifestChecksumKey] =
        SnapshotListing::manifestChecksum(manifest);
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

std::string SnapshotListingWriter::orderFolders(std::string_view order) {
    // Sorted by folder, so that a folder's entries lie together; then each folder is put in
    // the order the restore screen shows, once here rather than at every opening.
    std::sort(parents_.begin(), parents_.end());
    const auto record = [&](std::uint64_t position) {
        if (position + orderHeaderSize > order.size()) {
            throw SnapshotListingRecord::Damaged("an order record lies outside its file");
        }
        std::uint64_t offset = 0;
        std::memcpy(&offset, order.data() + position, sizeof offset);
        const auto rest = order.substr(position + orderHeaderSize);
        return std::tuple(offset, order[position + sizeof offset] != 0,
                          rest.substr(0, rest.find('\0')));
    };
    const BrowsingOrder::Sorter sorter;
    std::vector<BrowsingOrder::Entry> folder;
    for (std::size_t first = 0, last = 0; first < parents_.size(); first = last) {
        last = first;
        while (last < parents_.size() && parents_[last].first == parents_[first].first) {
            ++last;
        }
        // Another folder whose path has the same hash may share the run; each keeps its own
        // order within it.
        folder.clear();
        for (auto index = first; index < last; ++index) {
            const auto [offset, isDirectory, name] = record(parents_[index].second);
            folder.push_back({isDirectory, name, offset});
        }
        if (folder.size() > 1) {
            sorter.sort(folder);
        }
        for (auto index = first; index < last; ++index) {
            parents_[index].second = folder[index - first].position;
        }
    }
    return sorter.orderName();
}

} // namespace stowlark
