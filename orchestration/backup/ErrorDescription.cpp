/*
 * Turns a StowlarkError into a labelled text that shows its case and values, and into the redacted
 * line that a run record stores. Each value overload renders one kind of field: escaped quoted
 * text, doubles with a decimal point, integers, lists, optionals as nil, and nested restic reasons
 * or lock details. structuralDescription visits the error's payload and picks one lambda per case,
 * which joins labels to rendered values. storedErrorDetail puts the plain sentence first and the
 * description after it in brackets, then redacts the whole line.
 */
#include "orchestration/backup/ErrorDescription.hpp"

#include "core/model/Overloaded.hpp"
#include "core/text/Redactor.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <vector>

namespace stowlark {

namespace {

// quoted escapes quotes, backslashes, newlines and "[" with a backslash, so the text stays on one
// line and only the final quote closes it; for example a"b becomes "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '[':
            // No " [" inside the description, so that a stored detail parts where its
            // description begins whatever the texts it quotes (ssh's "[host]:port").
            out += "\\[";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// number writes a double so that it reads as one, whole values with ".0".
std::string number(double value) {
    // fmt's "{}" writes the shortest form that reads back, so 3600.0 comes out as "3600" and gets
    // ".0", giving "3600.0", while 0.25 keeps its own point. Infinity and NaN are excluded by
    // isfinite, so they stay as fmt writes them and never get ".0".
    std::string text = fmt::format("{}", value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The overloads choose a rendering by the field's static type, so each labelled value in a case is
// written the same way wherever it appears.
std::string value(const std::string& text) {
    return quoted(text);
}
std::string value(double number_) {
    return number(number_);
}
std::string value(std::int64_t integer) {
    return std::to_string(integer);
}
std::string value(std::int32_t integer) {
    return std::to_string(integer);
}
// A list is written as ["a", "b"], with each element quoted and escaped; an empty list gives "[]".
std::string value(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ", ") + quoted(texts[i]);
    }
    return out + "]";
}
// An absent optional gives the bare word nil, and a present one uses the overload for its inner
// type, so optional text "x" gives "x" in quotes.
template <typename T> std::string value(const std::optional<T>& optional) {
    return optional ? value(*optional) : "nil";
}

// A restic-unavailable reason is rendered like an error case, with its own case name and labelled
// values, for example missing(path: "…").
std::string value(const ResticUnavailableReason& reason) {
    return std::visit(Overloaded{
                          [](const ResticUnavailableReason::Missing& missing) {
                              return "missing(path: " + value(missing.path) + ")";
                          },
                          [](const ResticUnavailableReason::NotExecutable& notExecutable) {
                              return "notExecutable(path: " + value(notExecutable.path) + ")";
                          },
                          [](const ResticUnavailableReason::LaunchFailed& launchFailed) {
                              return "launchFailed(reason: " + value(launchFailed.reason) + ")";
                          },
                          [](const ResticUnavailableReason::VersionMismatch& mismatch) {
                              return "versionMismatch(found: " + value(mismatch.found) +
                                     ", expected: " + value(mismatch.expected) + ")";
                          },
                      },
                      reason.payload());
}

// processEnded appears only when it is true, so a lock whose process state is unknown or still
// running adds no such label.
std::string value(const LockInfo& lock) {
    return "LockInfo(repository: " + value(lock.repository) +
           ", hostname: " + value(lock.hostname) + ", processID: " + value(lock.processID) +
           ", user: " + value(lock.user) + ", age: " + value(lock.age) +
           ", lockID: " + value(lock.lockID) + (lock.processEnded ? ", processEnded: true" : "") +
           ")";
}

// sftpServer, objectStorage and destinationFolder each add a labelled refuser after the detail.
// fileSystem, and any value outside the switch, add nothing.
std::string refuserValue(StowlarkError::Refuser refuser) {
    switch (refuser) {
    case StowlarkError::Refuser::sftpServer:
        return ", refuser: sftpServer";
    case StowlarkError::Refuser::objectStorage:
        return ", refuser: objectStorage";
    case StowlarkError::Refuser::destinationFolder:
        return ", refuser: destinationFolder";
    case StowlarkError::Refuser::fileSystem:
        break;
    }
    return "";
}

} // namespace

// Every case lambda yields std::string, even the bare "canceled" one, because std::visit needs all
// its alternatives to return the same type.
std::string structuralDescription(const StowlarkError& error) {
    using E = StowlarkError;
    return std::visit(
        Overloaded{
            [](const E::RepositoryLocked& locked) {
                return "repositoryLocked(" + value(locked.info) + ")";
            },
            [](const E::WrongPassword& wrong) {
                return "wrongPassword(repository: " + value(wrong.repository) + ")";
            },
            [](const E::NetworkUnreachable& unreachable) {
                return "networkUnreachable(repository: " + value(unreachable.repository) +
                       ", detail: " + value(unreachable.detail) + ")";
            },
            [](const E::DestinationFull& full) {
                return "destinationFull(repository: " + value(full.repository) +
                       ", detail: " + value(full.detail) + ")";
            },
            [](const E::PermissionDenied& denied) {
                // A refused file keeps the description it always had.
                return "permissionDenied(path: " + value(denied.path) +
                       ", detail: " + value(denied.detail) + refuserValue(denied.refuser) + ")";
            },
            [](const E::RepositoryNotFound& notFound) {
                return "repositoryNotFound(repository: " + value(notFound.repository) + ")";
            },
            [](const E::CorruptedPack& corrupted) {
                return "corruptedPack(repository: " + value(corrupted.repository) +
                       ", packs: " + value(corrupted.packs) +
                       ", detail: " + value(corrupted.detail) + ")";
            },
            [](const E::IncompleteBackup& incomplete) {
                return "incompleteBackup(unreadableCount: " + value(incomplete.unreadableCount) +
                       ", examples: " + value(incomplete.examples) + ")";
            },
            [](const E::TimedOut& timedOut) {
                return "timedOut(after: " + value(timedOut.after) + ")";
            },
            [](const E::ResticUnavailable& unavailable) {
                return "resticUnavailable(reason: " + value(unavailable.reason) + ")";
            },
            [](const E::ResticFailed& failed) {
                return "resticFailed(exitCode: " + value(failed.exitCode) +
                       ", message: " + value(failed.message) + ")";
            },
            [](const E::MalformedResticOutput& malformed) {
                return "malformedResticOutput(detail: " + value(malformed.detail) + ")";
            },
            [](const E::Canceled&) { return std::string("canceled"); },
            [](const E::HostKeyUnverified& hostKey) {
                // Boolean fields such as changed are written as bare true or false, not quoted,
                // just as the number and nil fields are.
                return "hostKeyUnverified(repository: " + value(hostKey.repository) +
                       ", changed: " + (hostKey.changed ? "true" : "false") +
                       ", detail: " + value(hostKey.detail) +
                       ", knownHost: " + value(hostKey.knownHost) + ")";
            },
            [](const E::KeyringUnavailable& keyring) {
                return "keyringUnavailable(detail: " + value(keyring.detail) +
                       ", answered: " + (keyring.answered ? "true" : "false") +
                       ", declined: " + (keyring.declined ? "true" : "false") +
                       ", promptOpen: " + (keyring.promptOpen ? "true" : "false") + ")";
            },
            [](const E::ResticTerminated& terminated) {
                return "resticTerminated(signal: " + value(terminated.signal) + ")";
            },
            [](const E::UnsafeSftpAddress& unsafe) {
                return "unsafeSftpAddress(field: " + value(unsafe.field) + ")";
            },
            [](const E::PasswordMissing& missing) {
                return "passwordMissing(repository: " + value(missing.repository) + ")";
            },
        },
        error.payload());
}

std::string storedErrorDetail(const StowlarkError& error) {
    // Redaction runs once over the joined line, so the sentence and the bracketed description go
    // through it alike.
    return Redactor::redact(error.plainEnglishMessage() + " [" + structuralDescription(error) +
                            "]");
}

} // namespace stowlark
