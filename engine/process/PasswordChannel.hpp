#pragma once

#include "core/system/Atomic.hpp"
#include "engine/process/SecretBytes.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace stowlark {

/// PasswordChannel serves a repository password, as one line, to every process that opens
/// its private FIFO for reading, until it is stopped; the password never reaches a command
/// line, an environment variable or a regular file.
class PasswordChannel {
public:
    /// ChannelError is why a channel could not be opened.
    class ChannelError : public std::exception {
    public:
        struct CouldNotCreateDirectory {
            std::string description;
            bool operator==(const CouldNotCreateDirectory&) const = default;
        };
        struct CouldNotCreateFIFO {
            std::string message;
            bool operator==(const CouldNotCreateFIFO&) const = default;
        };

        static ChannelError couldNotCreateDirectory(std::string description) {
            return ChannelError(CouldNotCreateDirectory{std::move(description)});
        }
        static ChannelError couldNotCreateFIFO(std::string message) {
            return ChannelError(CouldNotCreateFIFO{std::move(message)});
        }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        /// what is the system's text for the failure.
        const char* what() const noexcept override;
        bool operator==(const ChannelError& other) const { return value_ == other.value_; }

    private:
        using Value = std::variant<CouldNotCreateDirectory, CouldNotCreateFIFO>;
        explicit ChannelError(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    /// PasswordChannel creates the private folder, named after this process, and its FIFO
    /// and starts serving the
    /// password followed by a line feed. Throws ChannelError.
    explicit PasswordChannel(std::string_view password);
    ~PasswordChannel();
    PasswordChannel(const PasswordChannel&) = delete;
    PasswordChannel& operator=(const PasswordChannel&) = delete;

    /// stop ends the serving, wipes every copy of the password the channel holds and removes
    /// the folder; only the first call acts. Safe from any thread.
    void stop();

    /// directory is the channel's private folder.
    const std::filesystem::path& directory() const { return directory_; }
    /// fifo is the path of the FIFO that the password command reads.
    const std::filesystem::path& fifo() const { return fifo_; }

    /// temporaryDirectory is where channels make their folders: TMPDIR when its path holds
    /// only letters, digits, "/", ".", "_" and "-", else "/tmp", because restic splits the
    /// password command into words itself and no quoting survives that for every path.
    static std::filesystem::path temporaryDirectory();

    /// removeLeftovers removes, from temporaryDirectory(), the channel folders that this
    /// user's processes left when they were killed before they could stop their channels:
    /// real folders (never a link) owned by this user, named after a process that no longer
    /// runs. Never fails; answers how many it removed.
    static int removeLeftovers() noexcept;

private:
    static void writerLoop(std::stop_token stopToken, Atomic<bool>& stopped,
                           const std::string& fifoPath, SecretBytes bytes);

    std::filesystem::path directory_;
    std::filesystem::path fifo_;
    SecretBytes passwordBytes_;
    Atomic<bool> stopped_{false};
    std::jthread writer_;
};

} // namespace stowlark
