#include "core/system/FreeSpaceReader.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace stowlark {

/// Reads are the reads under way, by folder, shared with their threads so that a thread that
/// outlives the reader still has somewhere to put its answer.
struct FreeSpaceReader::Reads {
    struct Pending {
        bool done = false;
        std::optional<std::int64_t> answer;
    };
    std::mutex lock;
    std::condition_variable answered;
    std::map<std::filesystem::path, std::shared_ptr<Pending>> pending;
};

FreeSpaceReader::FreeSpaceReader(std::chrono::milliseconds deadline, Read read)
    : deadline_(deadline), read_(std::move(read)), reads_(std::make_shared<Reads>()) {}

FreeSpaceReader::~FreeSpaceReader() = default;

std::optional<std::int64_t> FreeSpaceReader::available(const std::filesystem::path& folder) const {
    std::unique_lock lock(reads_->lock);
    if (reads_->pending.contains(folder)) {
        // An earlier read of this folder has not come back: the mount hangs.
        return std::nullopt;
    }
    auto pending = std::make_shared<Reads::Pending>();
    reads_->pending.emplace(folder, pending);
    // Detached: a read blocked in the kernel cannot be interrupted, and nobody may join it.
    std::thread([reads = reads_, pending, folder, read = read_] {
        auto answer = read(folder);
        const std::lock_guard done(reads->lock);
        pending->done = true;
        pending->answer = answer;
        reads->pending.erase(folder);
        reads->answered.notify_all();
    }).detach();
    if (!reads_->answered.wait_for(lock, deadline_, [&] { return pending->done; })) {
        return std::nullopt;
    }
    return pending->answer;
}

std::optional<std::int64_t> FreeSpaceReader::readFileSystem(const std::filesystem::path& folder) {
    std::error_code error;
    const auto space = std::filesystem::space(folder, error);
    if (error || space.available == static_cast<std::uintmax_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(space.available);
}

} // namespace stowlark
