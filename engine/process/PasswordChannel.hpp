#pragma once

#include "core/system/Atomic.hpp"
#include "engine/process/FileHandle.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace stowlark {

/// PasswordChannel hands a repository password, as one line, to the child that inherits its
/// descriptor: an anonymous pipe that holds the line and has no writer left, so the reader
/// gets the line and then end-of-file at once, whatever has become of the application. The
/// password never reaches a command line, an environment variable or a file.
class PasswordChannel {
public:
    /// ChannelError is why a channel could not be opened.
    class ChannelError : public std::exception {
    public:
        /// CouldNotCreateFIFO: the pipe could not be made or filled; message is the C
        /// library's text for the error.
        struct CouldNotCreateFIFO {
            std::string message;
            bool operator==(const CouldNotCreateFIFO&) const = default;
        };

        static ChannelError couldNotCreateFIFO(std::string message) {
            return ChannelError(CouldNotCreateFIFO{std::move(message)});
        }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        /// what is the system's text for the failure.
        const char* what() const noexcept override;
        bool operator==(const ChannelError& other) const { return value_ == other.value_; }

    private:
        using Value = std::variant<CouldNotCreateFIFO>;
        explicit ChannelError(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    /// childDescriptor is the number the read end takes in the child.
    static constexpr int childDescriptor = 3;

    /// PasswordChannel makes the pipe and puts the password, followed by a line feed, in it;
    /// the application keeps no copy of the password. Throws ChannelError.
    explicit PasswordChannel(std::string_view password);
    ~PasswordChannel();
    PasswordChannel(const PasswordChannel&) = delete;
    PasswordChannel& operator=(const PasswordChannel&) = delete;

    /// readDescriptor is the pipe's read end (close-on-exec), to be given to the child as
    /// childDescriptor; -1 after stop().
    int readDescriptor() const;

    /// stop closes the application's read end; only the first call acts. Safe from any
    /// thread. A child holding the descriptor keeps it.
    void stop();

    /// passwordCommand is what restic runs to read the password: the first line of the
    /// child's own descriptor childDescriptor. restic runs it with its own descriptors
    /// inherited, and it never waits, since the pipe has no writer.
    static std::string passwordCommand();

    /// temporaryDirectory is where earlier versions of the channel made their folders: TMPDIR
    /// when its path holds only letters, digits, "/", ".", "_" and "-", else "/tmp".
    static std::filesystem::path temporaryDirectory();

    /// removeLeftovers removes, from temporaryDirectory(), the channel folders that this
    /// user's processes left when they were killed before they could stop their channels:
    /// real folders (never a link) owned by this user, named "stowlark-pw-<process>-…" after
    /// a process that no longer runs, unchanged for a day (see LeftoverFolders::remove). Never
    /// fails; answers how many it removed.
    static int removeLeftovers() noexcept;

private:
    mutable Atomic<FileHandle> readEnd_;
};

} // namespace stowlark
