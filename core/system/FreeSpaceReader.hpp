#pragma once

#include "core/system/AwakeClock.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace stowlark {

/// FreeSpaceReader reads the space left on the file system a folder lies on, waiting for the
/// answer no longer than its wait: on a network mount whose server is gone the file system's
/// statistics block in the kernel, for minutes or for good, and no caller may hang with them.
/// A read that outlasts the wait goes on alone on a thread of its own, and later calls ask it
/// again rather than start another, so that a hung mount holds one thread at most. A folder is
/// told as not answering only once its read has waited past the reader's bound: a disk that
/// spins up or a share under load is slow, not gone. Callable from any thread; tests stand in
/// for it by overriding answers.
class FreeSpaceReader {
public:
    /// Read is the read itself: the bytes available to this user, or none where the file
    /// system cannot tell.
    using Read = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    /// FreeSpaceReader waits `wait` at each call for its reads, and tells a folder whose read
    /// has waited `bound` on the awake clock as not answering.
    explicit FreeSpaceReader(
        std::chrono::milliseconds wait, Read read = readFileSystem,
        std::chrono::milliseconds bound = notAnsweringBound,
        std::shared_ptr<const AwakeClock> awake = std::make_shared<const SystemAwakeClock>());
    virtual ~FreeSpaceReader();
    FreeSpaceReader(const FreeSpaceReader&) = delete;
    FreeSpaceReader& operator=(const FreeSpaceReader&) = delete;

    /// State is how far the read of a folder has come.
    enum class State {
        /// answered: the read came back within the wait, with the free space or without.
        answered,
        /// stillAsking: the read has not come back yet, but has not waited past the bound.
        stillAsking,
        /// notAnswering: the read has waited past the bound: the folder hangs.
        notAnswering,
    };

    /// Answer is what the read of one folder told.
    struct Answer {
        /// bytes is the free space: none where the file system cannot tell or does not answer;
        /// while a read is still asking, what the folder's latest read that came back told.
        std::optional<std::int64_t> bytes;
        State state = State::answered;

        /// answers is whether the folder is not (yet) told as hanging.
        bool answers() const { return state != State::notAnswering; }

        bool operator==(const Answer&) const = default;
    };

    /// answers is each folder's answer, in the folders' order, within the wait that all the
    /// folders share.
    virtual std::vector<Answer> answers(std::span<const std::filesystem::path> folders) const;
    /// available is each folder's free space, in the folders' order, as answers tells it.
    std::vector<std::optional<std::int64_t>>
    available(std::span<const std::filesystem::path> folders) const;
    /// available is one folder's free space, as above.
    std::optional<std::int64_t> available(const std::filesystem::path& folder) const;

    /// readFileSystem asks the file system at once, however long it takes.
    static std::optional<std::int64_t> readFileSystem(const std::filesystem::path& folder);

    /// standardWait is how long the application waits at each refresh for free-space reads.
    static constexpr std::chrono::milliseconds standardWait{2'000};
    /// notAnsweringBound is how long a read may wait before its folder is told as not
    /// answering: well above a disk's spin-up (up to about 10 s) or a network share under load
    /// (several seconds), and below the 30 s between refreshes, so that the refresh after the
    /// one that started a hung read tells it.
    static constexpr std::chrono::milliseconds notAnsweringBound{25'000};

private:
    struct Reads;
    std::chrono::milliseconds wait_;
    Read read_;
    std::chrono::milliseconds bound_;
    std::shared_ptr<const AwakeClock> awake_;
    std::shared_ptr<Reads> reads_;
};

} // namespace stowlark
