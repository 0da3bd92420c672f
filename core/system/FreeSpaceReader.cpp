#include "core/system/FreeSpaceReader.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace stowlark {

/// Reads are the reads under way, by folder, shared with their threads so that a thread that
/// outlives the reader still has somewhere to put its answer, and what each folder's latest
/// read that came back told.
struct FreeSpaceReader::Reads {
    struct Pending {
        AwakeClock::TimePoint startedAt;
        bool done = false;
        std::optional<std::int64_t> answer;
    };
    std::mutex lock;
    std::condition_variable answered;
    std::map<std::filesystem::path, std::shared_ptr<Pending>> pending;
    std::map<std::filesystem::path, std::optional<std::int64_t>> latest;
};

FreeSpaceReader::FreeSpaceReader(std::chrono::milliseconds wait, Read read,
                                 std::chrono::milliseconds bound,
                                 std::shared_ptr<const AwakeClock> awake)
    : wait_(wait), read_(std::move(read)), bound_(bound), awake_(std::move(awake)),
      reads_(std::make_shared<Reads>()) {}

FreeSpaceReader::~FreeSpaceReader() = default;

std::vector<FreeSpaceReader::Answer>
FreeSpaceReader::answers(std::span<const std::filesystem::path> folders) const {
    // Each folder is read on a thread of its own, all at once: one after the other, a busy
    // machine would add each thread's wait for a processor to the next one's.
    std::vector<std::shared_ptr<Reads::Pending>> reads(folders.size());
    std::unique_lock lock(reads_->lock);
    const auto askedAt = awake_->now();
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& folder = folders[index];
        if (const auto found = reads_->pending.find(folder); found != reads_->pending.end()) {
            // An earlier read of this folder, or this call's own, has not come back yet: it is
            // asked again rather than joined by a second.
            reads[index] = found->second;
            continue;
        }
        auto pending = std::make_shared<Reads::Pending>();
        pending->startedAt = askedAt;
        reads_->pending.emplace(folder, pending);
        reads[index] = pending;
        // Detached: a read blocked in the kernel cannot be interrupted, and nobody may join it.
        std::thread([reads = reads_, pending, folder, read = read_] {
            auto answer = read(folder);
            const std::lock_guard done(reads->lock);
            pending->done = true;
            pending->answer = answer;
            reads->pending.erase(folder);
            reads->latest.insert_or_assign(folder, answer);
            reads->answered.notify_all();
        }).detach();
    }
    // A read already past the bound is not waited for again: a hung mount would otherwise
    // hold every call for the whole wait.
    const auto waitedFor = [&](const std::shared_ptr<Reads::Pending>& read) {
        return askedAt - read->startedAt < bound_;
    };
    reads_->answered.wait_for(lock, wait_, [&] {
        return std::ranges::all_of(
            reads, [&](const auto& read) { return read->done || !waitedFor(read); });
    });
    const auto now = awake_->now();
    std::vector<Answer> answers(folders.size());
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& read = *reads[index];
        if (read.done) {
            answers[index].bytes = read.answer;
        } else if (now - read.startedAt >= bound_) {
            answers[index].state = State::notAnswering;
        } else {
            answers[index].state = State::stillAsking;
            if (const auto latest = reads_->latest.find(folders[index]);
                latest != reads_->latest.end()) {
                answers[index].bytes = latest->second;
            }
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
