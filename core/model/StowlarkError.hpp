#pragma once

#include "core/model/LockInfo.hpp"
#include "core/model/ResticUnavailableReason.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace stowlark {

/// StowlarkError is the one error that carries every failure that reaches the user: a stable
/// code for storage and logs, one plain-English sentence, a suggested fix and whether trying
/// again later may help. Its texts are built from the payload and are not localised.
class StowlarkError : public std::exception {
public:
    using LockInfo = stowlark::LockInfo;
    using ResticUnavailableReason = stowlark::ResticUnavailableReason;

    /// RepositoryLocked: another run holds a restic lock on the repository.
    struct RepositoryLocked {
        LockInfo info;
        bool operator==(const RepositoryLocked&) const = default;
    };
    /// WrongPassword: the stored password does not open the repository.
    struct WrongPassword {
        std::string repository;
        bool operator==(const WrongPassword&) const = default;
    };
    /// NetworkUnreachable: the destination could not be reached.
    struct NetworkUnreachable {
        std::string repository;
        std::string detail;
        bool operator==(const NetworkUnreachable&) const = default;
    };
    /// DestinationFull: the destination has no space left.
    struct DestinationFull {
        std::string repository;
        std::string detail;
        bool operator==(const DestinationFull&) const = default;
    };
    /// Refuser is who refused: the file system (a file, named by path when restic named it),
    /// an SFTP server that refused the login, object storage that refused the access key, or
    /// the destination's own folder, which refused a write.
    enum class Refuser { fileSystem, sftpServer, objectStorage, destinationFolder };
    /// PermissionDenied: restic was refused a file, or the destination refused its sign-in.
    struct PermissionDenied {
        std::optional<std::string> path;
        std::string detail;
        Refuser refuser = Refuser::fileSystem;
        bool operator==(const PermissionDenied&) const = default;
    };
    /// RepositoryNotFound: there is no repository at the location.
    struct RepositoryNotFound {
        std::string repository;
        bool operator==(const RepositoryNotFound&) const = default;
    };
    /// CorruptedPack: pack files of the repository are damaged.
    struct CorruptedPack {
        std::string repository;
        std::vector<std::string> packs;
        std::string detail;
        bool operator==(const CorruptedPack&) const = default;
    };
    /// HostKeyUnverified: ssh did not connect to an SFTP server whose host key it does not
    /// know, or whose key differs from the one it knows (`changed`). knownHost is the name
    /// ssh files the key under, from the destination's host and port; empty when unknown.
    struct HostKeyUnverified {
        std::string repository;
        bool changed = false;
        std::string detail;
        std::string knownHost = {};
        bool operator==(const HostKeyUnverified&) const = default;
    };
    /// IncompleteBackup: the backup finished without some items that could not be read.
    struct IncompleteBackup {
        std::int64_t unreadableCount = 0;
        std::vector<std::string> examples;
        bool operator==(const IncompleteBackup&) const = default;
    };
    /// TimedOut: the operation was stopped after running for `after` seconds.
    struct TimedOut {
        double after = 0;
        bool operator==(const TimedOut&) const = default;
    };
    /// ResticUnavailable: the backup engine could not be used.
    struct ResticUnavailable {
        ResticUnavailableReason reason;
        bool operator==(const ResticUnavailable&) const = default;
    };
    /// ResticFailed: restic failed in a way no other case describes.
    struct ResticFailed {
        std::int32_t exitCode = 0;
        std::string message;
        bool operator==(const ResticFailed&) const = default;
    };
    /// MalformedResticOutput: restic's output made no sense.
    struct MalformedResticOutput {
        std::string detail;
        bool operator==(const MalformedResticOutput&) const = default;
    };
    /// Canceled: the operation was stopped on request.
    struct Canceled {
        bool operator==(const Canceled&) const = default;
    };
    /// KeyringUnavailable: the keyring did not hand over a secret the destination needs
    /// (locked, refused, or not running); detail is the keyring's own explanation. answered is
    /// false when the keyring did not answer at all within its time limit; declined is true
    /// when the user was asked to unlock it and it stayed locked (the prompt was dismissed);
    /// promptOpen is true when the keyring's window asking for its password was still open,
    /// waiting for the user, when the run stopped waiting.
    struct KeyringUnavailable {
        std::string detail;
        bool answered = true;
        bool declined = false;
        bool promptOpen = false;
        bool operator==(const KeyringUnavailable&) const = default;
    };
    /// ResticTerminated: something other than Stowlark ended restic with a signal before it
    /// finished, such as the system when memory ran short.
    struct ResticTerminated {
        std::int32_t signal = 0;
        bool operator==(const ResticTerminated&) const = default;
    };
    /// UnsafeSftpAddress: the SFTP user or server name ("user name", "server name") of the
    /// destination is not safe to hand to restic, so nothing was started.
    struct UnsafeSftpAddress {
        std::string field;
        bool operator==(const UnsafeSftpAddress&) const = default;
    };

    /// PasswordMissing: no password is saved for the destination, so nothing was opened.
    struct PasswordMissing {
        std::string repository;
        bool operator==(const PasswordMissing&) const = default;
    };

    using Payload =
        std::variant<RepositoryLocked, WrongPassword, NetworkUnreachable, DestinationFull,
                     PermissionDenied, RepositoryNotFound, CorruptedPack, IncompleteBackup,
                     TimedOut, ResticUnavailable, ResticFailed, MalformedResticOutput, Canceled,
                     HostKeyUnverified, KeyringUnavailable, ResticTerminated, UnsafeSftpAddress,
                     PasswordMissing>;

    /// StowlarkError wraps one case; the factories below read better at call sites.
    explicit StowlarkError(Payload payload);

    // One factory per case, named after it.
    static StowlarkError repositoryLocked(LockInfo info);
    static StowlarkError wrongPassword(std::string repository);
    static StowlarkError networkUnreachable(std::string repository, std::string detail);
    static StowlarkError destinationFull(std::string repository, std::string detail);
    static StowlarkError permissionDenied(std::optional<std::string> path, std::string detail,
                                          Refuser refuser = Refuser::fileSystem);
    static StowlarkError repositoryNotFound(std::string repository);
    static StowlarkError corruptedPack(std::string repository, std::vector<std::string> packs,
                                       std::string detail);
    static StowlarkError incompleteBackup(std::int64_t unreadableCount,
                                          std::vector<std::string> examples);
    static StowlarkError timedOut(double after);
    static StowlarkError resticUnavailable(ResticUnavailableReason reason);
    static StowlarkError resticFailed(std::int32_t exitCode, std::string message);
    static StowlarkError malformedResticOutput(std::string detail);
    static StowlarkError canceled();
    static StowlarkError hostKeyUnverified(std::string repository, bool changed, std::string detail,
                                           std::string knownHost = {});
    static StowlarkError keyringUnavailable(std::string detail, bool answered = true);
    static StowlarkError keyringNotUnlocked(std::string detail);
    static StowlarkError keyringPromptOpen(std::string detail);
    static StowlarkError resticTerminated(std::int32_t signal);
    static StowlarkError unsafeSftpAddress(std::string field);
    static StowlarkError passwordMissing(std::string repository);

    /// ofStoredCode is an error of the case whose code a record kept, with an empty payload,
    /// for its transient flag and its fix; absent for a code no case has. Where one code has
    /// several sentences with fixes of their own (a refused sign-in is a permission_denied
    /// too), the form whose sentence is the stored one is chosen; otherwise the general form.
    /// knownHost is the destination's name for ssh's host keys, which the fix of a changed
    /// host key names.
    static std::optional<StowlarkError> ofStoredCode(std::string_view code,
                                                     std::string_view sentence = {},
                                                     std::string_view knownHost = {});

    /// is tells whether the error is the given case.
    template <typename Case> bool is() const { return std::holds_alternative<Case>(payload_); }
    /// getIf is the case's payload when the error is that case, else null.
    template <typename Case> const Case* getIf() const { return std::get_if<Case>(&payload_); }
    /// payload is the case itself, for std::visit.
    const Payload& payload() const { return payload_; }

    /// code is the case's stable snake-case code for storage and logs.
    std::string_view code() const { return code_; }
    /// plainEnglishMessage is one sentence that tells people what went wrong.
    const std::string& plainEnglishMessage() const { return message_; }
    /// suggestedFix is what the user can do about it; empty only for canceled.
    const std::string& suggestedFix() const { return fix_; }
    /// isTransient is whether the same operation may succeed if simply tried again later.
    bool isTransient() const { return transient_; }

    /// errorDescription is the sentence shown as the error's description.
    const std::string& errorDescription() const { return message_; }
    /// recoverySuggestion is the suggested fix, absent when there is none.
    std::optional<std::string> recoverySuggestion() const;

    /// what is the plain-English sentence; it lives as long as the error.
    const char* what() const noexcept override { return message_.c_str(); }

    /// Two errors are equal when they are the same case with equal payloads.
    bool operator==(const StowlarkError& other) const { return payload_ == other.payload_; }

private:
    // The texts are made once from the payload, so that what() stays valid.
    Payload payload_;
    std::string_view code_;
    bool transient_ = false;
    std::string message_;
    std::string fix_;
};

} // namespace stowlark
