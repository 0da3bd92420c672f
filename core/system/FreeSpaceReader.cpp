#include "core/system/FreeSpaceReader.hpp"

#include <algorithm>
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

std::vector<FreeSpaceReader::Answer>
FreeSpaceReader::answers(std::span<const std::filesystem::path> folders) const {
    // Each folder is read on a thread of its own, all at once: one after the other, a busy
    // machine would add each thread's wait for a processor to the next one's.
    std::vector<std::shared_ptr<Reads::Pending>> reads(folders.size());
    std::map<std::filesystem::path, std::shared_ptr<Reads::Pending>> started;
    std::unique_lock lock(reads_->lock);
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& folder = folders[index];
        if (const auto found = started.find(folder); found != started.end()) {
            reads[index] = found->second;
            continue;
        }
        if (reads_->pending.contains(folder)) {
            // An earlier read of this folder has not come back: the mount hangs.
            continue;
        }
        auto pending = std::make_shared<Reads::Pending>();
        reads_->pending.emplace(folder, pending);
        started.emplace(folder, pending);
        reads[index] = pending;
        // Detached: a read blocked in the kernel cannot be interrupted, and nobody may join it.
        std::thread([reads = reads_, pending, folder, read = read_] {
            auto answer = read(folder);
            const std::lock_guard done(reads->lock);
            pending->done = true;
            pending->answer = answer;
            reads->pending.erase(folder);
            reads->answered.notify_all();
        }).detach();
    }
    reads_->answered.wait_for(lock, deadline_, [&] {
        return std::ranges::all_of(reads, [](const auto& read) { return !read || read->done; });
    });
    std::vector<Answer> answers(folders.size());
    for (std::size_t index = 0; index < folders.size(); ++index) {
        if (reads[index] && reads[index]->done) {
            answers[index].bytes = reads[index]->answer;
        } else {
            answers[index].answered = false;
        }
    }
    return answers;
}

std::vector<std::optional<std::int64_t>>
FreeSpaceReader::available(std::span<const std::filesystem::path> folders) const {
    std::vector<std::optional<std::int64_t>> bytes;
    for (const auto& answer : answers(folders)) {
        bytes.push_back(answer.bytes);
    }
    return bytes;
}

std::optional<std::int64_t> FreeSpaceReader::available(const std::filesystem::path& folder) const {
    return answers(std::span(&folder, 1)).front().bytes;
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
