#include "core/model/StowlarkError.hpp"

#include "core/text/Counted.hpp"
#include "core/text/ShellQuoting.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace stowlark {
namespace {

using E = StowlarkError;

// Description is everything a case says about itself: its code, whether retrying may help,
// its sentence and its fix.
struct Description {
    std::string_view code;
    bool transient;
    std::string message;
    std::string fix;
};

// wholeMinutes truncates seconds toward zero to whole minutes. Converting a NaN or an
// out-of-range double to an integer is undefined, so a NaN reads as zero minutes (the
// smallest phrase, as for zero and negative durations) and a count beyond the signed
// 64-bit range is clamped to its nearest end (+infinity gives the largest count of days).
std::int64_t wholeMinutes(double seconds) {
    const double minutes = std::trunc(seconds / 60);
    if (std::isnan(minutes)) {
        return 0;
    }
    if (minutes >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (minutes < -0x1p63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(minutes);
}

// durationPhrase names a duration in one unit: minutes (at least 1), then whole hours from
// 60 minutes, then whole days from 2880 minutes (48 hours).
std::string durationPhrase(double seconds) {
    const std::int64_t m = wholeMinutes(seconds);
    if (m <= 59) {
        const std::int64_t shown = std::max<std::int64_t>(m, 1);
        return fmt::format("{} minute{}", shown, shown == 1 ? "" : "s");
    }
    if (m <= 2879) {
        return fmt::format("{} hour{}", m / 60, m >= 120 ? "s" : "");
    }
    return fmt::format("{} days", m / 1440);
}

// aheadPhrase names how far a lock is dated ahead of this computer's clock, which is how far
// one of the two clocks is off: as durationPhrase, but from 1 to 47 hours with the minutes
// left over ("1 hour 53 minutes"), which "1 hour" would drop.
std::string aheadPhrase(double seconds) {
    const std::int64_t m = wholeMinutes(seconds);
    if (m < 60 || m > 2879 || m % 60 == 0) {
        return durationPhrase(seconds);
    }
    return fmt::format("{} {} minute{}", durationPhrase(seconds), m % 60, m % 60 == 1 ? "" : "s");
}

std::string quoted(std::string_view name) {
    return fmt::format("“{}”", name);
}

// oldLockOpening begins the sentence of a lock restic counts stale for its age, whose
// computer and age follow.
constexpr std::string_view oldLockOpening = "This backup destination has been locked by ";
// aheadLockOpening begins the sentence of a lock dated ahead of this computer's clock.
constexpr std::string_view aheadLockOpening = "This backup destination is locked by ";
// removeLockFix names the card's button that removes a stale lock.
constexpr std::string_view removeLockFix =
    "choose “Remove the lock…” on this destination's card under “Where it's kept”.";

// A lock is told as restic judges it: only a live one is busy and worth waiting for. A stale
// one stays until someone removes it, so trying again cannot help.
Description describe(const E::RepositoryLocked& c) {
    const auto& lock = c.info;
    if (lock.processEnded) {
        return {"repo_locked", false,
                "A run on this computer stopped before it finished and left its lock behind on "
                "this backup destination.",
                fmt::format("Nothing on this computer is using it now: {}", removeLockFix)};
    }
    const std::string holder = lock.hostname ? quoted(*lock.hostname) : "another computer";
    // Its age says nothing of whether it is held, and restic's unlock keeps it until 30
    // minutes after its time has come here: it is waited for as a live one.
    if (lock.isAhead()) {
        std::vector<std::string> who;
        if (lock.user) {
            who.push_back(fmt::format("user {}", quoted(*lock.user)));
        }
        if (lock.processID) {
            who.push_back(fmt::format("process {}", *lock.processID));
        }
        return {"repo_locked", true,
                fmt::format("{}{}{}, and the lock is dated {} ahead of this computer's clock.",
                            aheadLockOpening, holder,
                            who.empty() ? "" : fmt::format(" ({})", fmt::join(who, ", ")),
                            aheadPhrase(-*lock.age)),
                "Wait for the other run to finish, and check the date and time on both "
                "computers."};
    }
    if (!lock.isStale()) {
        return {"repo_locked", true,
                fmt::format("This backup destination is busy — {} is using it right now.", holder),
                "Wait for the other run to finish."};
    }
    return {"repo_locked", false,
            fmt::format("{}{} for {}. That usually means a backup was interrupted.", oldLockOpening,
                        holder, durationPhrase(*lock.age)),
            fmt::format("If no backup is still running on that computer, {}", removeLockFix)};
}

Description describe(const E::WrongPassword&) {
    return {"wrong_password", false, "The saved password does not open this backup destination.",
            "On this destination's card under “Where it's kept”, choose “Enter the password…” and "
            "type the password from your recovery sheet. "
            "Without it the data cannot be read — not by Stowlark, and not by anyone else."};
}

Description describe(const E::NetworkUnreachable&) {
    return {"network_unreachable", true, "Stowlark could not reach this backup destination.",
            "Check your internet connection, then try again. Stowlark will keep retrying on its "
            "own schedule."};
}

Description describe(const E::DestinationFull&) {
    return {"disk_full", false, "The backup destination is full.",
            "Free up space at the destination, or connect a larger disk. Stowlark never deletes "
            "old snapshots on its own — you can review them in the Restore section."};
}

// lastPathPiece is the last non-empty piece of a "/"-separated path, or empty when it has none.
std::string_view lastPathPiece(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return {};
    }
    const auto trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

Description describe(const E::PermissionDenied& c) {
    // The stored code stays the same whoever refused: the sentence tells the cases apart.
    switch (c.refuser) {
    case E::Refuser::sftpServer:
        // ssh signs in with the user name of the destination's address and the keys of the
        // user's own ssh set-up; Stowlark keeps no SFTP secret of its own.
        return {"permission_denied", false, "The SFTP server refused Stowlark's sign-in.",
                "Check the user name in this destination's address, and that the server accepts "
                "your SSH key for it: signing in once with ssh in a terminal, as that user, shows "
                "why the server refuses."};
    case E::Refuser::objectStorage:
        return {"permission_denied", false, "The storage service refused Stowlark's access key.",
                "Check with your storage provider that the access key still exists and may use "
                "this bucket. Stowlark keeps this destination's access key in your keyring, under "
                "“Stowlark”."};
    case E::Refuser::destinationFolder:
        // The refused file is one restic writes into the destination, never one of the user's.
        return {"permission_denied", false,
                "The backup destination's folder does not let Stowlark write to it.",
                "Check that your user account may write to the destination's folder and the "
                "folders inside it (their owner and permissions), and that its disk is not "
                "mounted read-only, then try again."};
    case E::Refuser::fileSystem:
        break;
    }
    const std::string_view name = c.path ? lastPathPiece(*c.path) : std::string_view{};
    // On Linux access to files is a matter of ownership and permissions, not of a privacy
    // setting the user can grant in the system's settings.
    return {"permission_denied", false,
            name.empty() ? std::string("Stowlark was not allowed to read some of your files.")
                         : fmt::format("Stowlark was not allowed to read {}.", quoted(name)),
            "Check that your user account can read these files (their owner and permissions), "
            "then run the backup again."};
}

Description describe(const E::RepositoryNotFound&) {
    return {"repo_not_found", false, "There is no backup at this location.",
            "Check the destination is connected and the folder still exists. If you moved it, "
            "remove this destination, then use Add destination and choose the folder where it "
            "is now to connect it again."};
}

Description describe(const E::CorruptedPack& c) {
    const auto damaged = static_cast<std::int64_t>(c.packs.size());
    const std::string count = c.packs.empty() ? "Some" : std::to_string(damaged);
    return {"corrupted_pack", false,
            fmt::format("{} of the stored data files {} damaged. Files in this backup may not "
                        "restore correctly.",
                        count, c.packs.empty() ? "are" : isOrAre(damaged)),
            "Make a second backup to a different destination before doing anything else, then "
            "use Deep check and Test a restore in the Proof section to see what is affected."};
}

Description describe(const E::IncompleteBackup& c) {
    const bool one = c.unreadableCount == 1;
    return {"incomplete_backup", false,
            fmt::format("The backup finished, but {} file{} could not be read and {} not in this "
                        "snapshot.",
                        c.unreadableCount, one ? "" : "s", one ? "is" : "are"),
            "Usually this is a file another app had open, or one Stowlark lacks permission to "
            "read. Check the files' owner and permissions; the next backup will pick these "
            "files up."};
}

Description describe(const E::TimedOut& c) {
    return {"timed_out", true,
            fmt::format("The operation was still running after {} and was stopped.",
                        durationPhrase(c.after)),
            "Try again. If it keeps timing out, the destination may be unusually slow — see its "
            "health in the Proof section."};
}

Description describe(const E::ResticUnavailable&) {
    return {"restic_unavailable", false, "Stowlark's backup engine is missing or damaged.",
            "Reinstall Stowlark. Your backups are unaffected — they are stored at the "
            "destination, not in the app."};
}

Description describe(const E::ResticFailed&) {
    return {"restic_failed", false, "The backup engine reported a problem.",
            "Export diagnostics from the Log section and try again."};
}

Description describe(const E::MalformedResticOutput&) {
    return {"malformed_output", false,
            "Stowlark could not understand the backup engine's response.",
            "Export diagnostics from the Log section. Your data is not affected."};
}

Description describe(const E::Canceled&) {
    return {"canceled", false, "The operation was stopped.", ""};
}

// shellWord is text as one word of a shell command: as it is when no character in it means
// anything to a shell, else in single quotes.
std::string shellWord(std::string_view text) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':';
    });
    return plain ? std::string(text) : shellSingleQuoted(text);
}

// ssh refuses a server whose key it cannot check before anything is sent; trying again
// changes nothing until the user has decided about the key.
Description describe(const E::HostKeyUnverified& c) {
    if (c.changed) {
        // ssh files a key of a server on a port other than 22 under "[host]:port", and
        // ssh-keygen finds it only under that exact name.
        const std::string removal =
            c.knownHost.empty()
                ? "remove the old key in a terminal with “ssh-keygen -R” followed by the "
                  "server's name (written “[name]:port” when the server uses a port other than "
                  "22)"
                : fmt::format("remove the old key by typing “ssh-keygen -R {}” in a terminal",
                              shellWord(c.knownHost));
        return {"host_key_unverified", false,
                "The SFTP server's host key has changed since this computer last connected, so "
                "Stowlark did not connect. The server may have been reinstalled — or someone may "
                "be intercepting the connection.",
                fmt::format("Ask the server's administrator whether its key was changed. Only if "
                            "it was, {}, then connect once with ssh to check and accept the new "
                            "key.",
                            removal)};
    }
    return {"host_key_unverified", false,
            "This computer does not know the SFTP server's host key yet, so Stowlark did not "
            "connect to it.",
            "Connect once with ssh in a terminal, as the same user, check that the key's "
            "fingerprint is the server's and accept it; Stowlark then connects on its next try."};
}

// The keyring is the user's word for the secret store; nothing reached the destination. A
// keyring that does not answer is most often waiting on an unlock window or has stopped;
// logging in again starts it anew on Linux desktops.
Description describe(const E::KeyringUnavailable& c) {
    // The user said no to the unlock window: asking again at once would only repeat it.
    if (c.declined) {
        return {"keyring_unavailable", false,
                "Your keyring was not unlocked, so Stowlark could not read this destination's "
                "password and the backup was not opened.",
                "Try again, and type your keyring's password (usually your login password) when "
                "a window asks for it. Nothing at the destination was read or changed."};
    }
    // The keyring's own window is up: it is the user's to answer, and nothing has stopped.
    if (c.promptOpen) {
        return {"keyring_unavailable", false,
                "Your keyring's window is still waiting for its password, so Stowlark could not "
                "read this destination's password and the backup was not opened.",
                "Type your keyring's password (usually your login password) in that window, then "
                "try again; Stowlark does not ask a second time while it is open. Nothing at the "
                "destination was read or changed."};
    }
    if (!c.answered) {
        return {"keyring_unavailable", false,
                "Your keyring did not answer when Stowlark asked for this destination's "
                "password, so the backup was not opened.",
                "If a window asks for your keyring's password, type it there. If none does, "
                "your keyring may have stopped: log out and back in to start it again, then try "
                "again. Nothing at the destination was read or changed."};
    }
    return {"keyring_unavailable", false,
            "Stowlark could not read this destination's password from your keyring, so the "
            "backup was not opened.",
            "Unlock your keyring (usually with your login password, in your desktop's passwords "
            "and keys settings) or allow Stowlark to use it, then try again. Nothing at the "
            "destination was read or changed."};
}

// A signal Stowlark did not send: most often the system ending restic for want of memory.
Description describe(const E::ResticTerminated&) {
    return {"restic_terminated", true, "The backup engine was ended before it finished.",
            "The system may have stopped it when memory ran short. Close programs you are not "
            "using, then try again; Stowlark also tries again on its own schedule."};
}

Description describe(const E::UnsafeSftpAddress& c) {
    return {"unsafe_destination", false,
            fmt::format("The SFTP {} of this destination is not valid.", c.field),
            fmt::format("The {} in this destination's address must not be empty, begin with "
                        "“-”, or contain spaces, control characters, “@” or “:”. Correct it "
                        "where the destination was set up; nothing was sent to the server.",
                        c.field)};
}

// Nothing was saved to try, so nothing is said of whether a password would open the backup.
Description describe(const E::PasswordMissing&) {
    return {"password_missing", false, "No password is saved for this backup destination.",
            "On this destination's card under “Where it's kept”, choose “Enter the password…” and "
            "type the password from your recovery sheet."};
}

} // namespace

StowlarkError::StowlarkError(Payload payload) : payload_(std::move(payload)) {
    auto description = std::visit([](const auto& c) { return describe(c); }, payload_);
    code_ = description.code;
    transient_ = description.transient;
    message_ = std::move(description.message);
    fix_ = std::move(description.fix);
}

std::optional<StowlarkError> StowlarkError::ofStoredCode(std::string_view code,
                                                         std::string_view sentence,
                                                         std::string_view knownHost) {
    // The general form of a code comes first.
    LockInfo leftHere;
    leftHere.processEnded = true;
    const std::array cases{
        repositoryLocked({}),
        repositoryLocked(leftHere),
        wrongPassword({}),
        networkUnreachable({}, {}),
        destinationFull({}, {}),
        permissionDenied(std::nullopt, {}),
        permissionDenied(std::nullopt, {}, Refuser::sftpServer),
        permissionDenied(std::nullopt, {}, Refuser::objectStorage),
        permissionDenied(std::nullopt, {}, Refuser::destinationFolder),
        repositoryNotFound({}),
        hostKeyUnverified({}, false, {}, std::string(knownHost)),
        hostKeyUnverified({}, true, {}, std::string(knownHost)),
        corruptedPack({}, {}, {}),
        incompleteBackup(0, {}),
        timedOut(0),
        resticUnavailable(ResticUnavailableReason::missing({})),
        resticFailed(0, {}),
        malformedResticOutput({}),
        canceled(),
        keyringUnavailable({}),
        keyringUnavailable({}, false),
        keyringNotUnlocked({}),
        keyringPromptOpen({}),
        resticTerminated(0),
        unsafeSftpAddress("user name"),
        unsafeSftpAddress("server name"),
        passwordMissing({}),
    };
    // An old lock's sentence names its computer and age, so it is known by its opening.
    if (code == "repo_locked" && sentence.starts_with(oldLockOpening)) {
        LockInfo old;
        old.age = 2 * LockInfo::staleAfter;
        return repositoryLocked(old);
    }
    // So is a lock dated ahead of this computer's clock, which is waited for as a live one.
    if (code == "repo_locked" && sentence.starts_with(aheadLockOpening)) {
        LockInfo ahead;
        ahead.age = -2 * LockInfo::aheadAfter;
        return repositoryLocked(ahead);
    }
    std::optional<StowlarkError> general;
    for (const auto& error : cases) {
        if (error.code() != code) {
            continue;
        }
        if (error.plainEnglishMessage() == sentence) {
            return error;
        }
        if (!general) {
            general = error;
        }
    }
    return general;
}

StowlarkError StowlarkError::repositoryLocked(LockInfo info) {
    return StowlarkError(RepositoryLocked{std::move(info)});
}

StowlarkError StowlarkError::wrongPassword(std::string repository) {
    return StowlarkError(WrongPassword{std::move(repository)});
}

StowlarkError StowlarkError::networkUnreachable(std::string repository, std::string detail) {
    return StowlarkError(NetworkUnreachable{std::move(repository), std::move(detail)});
}

StowlarkError StowlarkError::destinationFull(std::string repository, std::string detail) {
    return StowlarkError(DestinationFull{std::move(repository), std::move(detail)});
}

StowlarkError StowlarkError::permissionDenied(std::optional<std::string> path, std::string detail,
                                              Refuser refuser) {
    return StowlarkError(PermissionDenied{std::move(path), std::move(detail), refuser});
}

StowlarkError StowlarkError::repositoryNotFound(std::string repository) {
    return StowlarkError(RepositoryNotFound{std::move(repository)});
}

StowlarkError StowlarkError::corruptedPack(std::string repository, std::vector<std::string> packs,
                                           std::string detail) {
    return StowlarkError(CorruptedPack{std::move(repository), std::move(packs), std::move(detail)});
}

StowlarkError StowlarkError::incompleteBackup(std::int64_t unreadableCount,
                                              std::vector<std::string> examples) {
    return StowlarkError(IncompleteBackup{unreadableCount, std::move(examples)});
}

StowlarkError StowlarkError::timedOut(double after) {
    return StowlarkError(TimedOut{after});
}

StowlarkError StowlarkError::resticUnavailable(ResticUnavailableReason reason) {
    return StowlarkError(ResticUnavailable{std::move(reason)});
}

StowlarkError StowlarkError::resticFailed(std::int32_t exitCode, std::string message) {
    return StowlarkError(ResticFailed{exitCode, std::move(message)});
}

StowlarkError StowlarkError::malformedResticOutput(std::string detail) {
    return StowlarkError(MalformedResticOutput{std::move(detail)});
}

StowlarkError StowlarkError::canceled() {
    return StowlarkError(Canceled{});
}

StowlarkError StowlarkError::hostKeyUnverified(std::string repository, bool changed,
                                               std::string detail, std::string knownHost) {
    return StowlarkError(
        HostKeyUnverified{std::move(repository), changed, std::move(detail), std::move(knownHost)});
}

StowlarkError StowlarkError::keyringUnavailable(std::string detail, bool answered) {
    return StowlarkError(KeyringUnavailable{std::move(detail), answered, false, false});
}

StowlarkError StowlarkError::keyringNotUnlocked(std::string detail) {
    return StowlarkError(KeyringUnavailable{std::move(detail), true, true, false});
}

StowlarkError StowlarkError::keyringPromptOpen(std::string detail) {
    return StowlarkError(KeyringUnavailable{std::move(detail), true, false, true});
}

StowlarkError StowlarkError::resticTerminated(std::int32_t signal) {
    return StowlarkError(ResticTerminated{signal});
}

StowlarkError StowlarkError::unsafeSftpAddress(std::string field) {
    return StowlarkError(UnsafeSftpAddress{std::move(field)});
}

StowlarkError StowlarkError::passwordMissing(std::string repository) {
    return StowlarkError(PasswordMissing{std::move(repository)});
}

std::optional<std::string> StowlarkError::recoverySuggestion() const {
    if (fix_.empty()) {
        return std::nullopt;
    }
    return fix_;
}

} // namespace stowlark
