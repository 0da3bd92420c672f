#pragma once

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
/// answer no longer than its deadline: on a network mount whose server is gone the file
/// system's statistics block in the kernel, for minutes or for good, and no caller may hang
/// with them. A read that overran its deadline goes on alone on a thread of its own; until it
/// ends, that folder is answered at once as not answering, so that a hung mount holds one
/// thread at most. Callable from any thread; tests stand in for it by overriding answers.
class FreeSpaceReader {
public:
    /// Read is the read itself: the bytes available to this user, or none where the file
    /// system cannot tell.
    using Read = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    explicit FreeSpaceReader(std::chrono::milliseconds deadline, Read read = readFileSystem);
    virtual ~FreeSpaceReader();
    FreeSpaceReader(const FreeSpaceReader&) = delete;
    FreeSpaceReader& operator=(const FreeSpaceReader&) = delete;

    /// Answer is what the read of one folder told.
    struct Answer {
        /// bytes is the free space; none where the file system cannot tell or did not answer.
        std::optional<std::int64_t> bytes;
        /// answered is false where the folder's file system did not answer within the
        /// deadline, or an earlier read of it has still not come back: the folder hangs.
        bool answered = true;

        bool operator==(const Answer&) const = default;
    };

    /// answers is each folder's answer, in the folders' order, within the deadline that all
    /// the folders share.
    virtual std::vector<Answer> answers(std::span<const std::filesystem::path> folders) const;
    /// available is each folder's free space, in the folders' order: none where it cannot be
    /// told or was not told within the deadline.
    std::vector<std::optional<std::int64_t>>
    available(std::span<const std::filesystem::path> folders) const;
    /// available is one folder's free space, as above.
    std::optional<std::int64_t> available(const std::filesystem::path& folder) const;

    /// readFileSystem asks the file system at once, however long it takes.
    static std::optional<std::int64_t> readFileSystem(const std::filesystem::path& folder);

    /// standardDeadline is how long the application waits for a free-space read.
    static constexpr std::chrono::milliseconds standardDeadline{2'000};

private:
    struct Reads;
    std::chrono::milliseconds deadline_;
    Read read_;
    std::shared_ptr<Reads> reads_;
};

} // namespace stowlark
