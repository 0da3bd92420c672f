#pragma once

#include <string>
#include <utility>
#include <variant>

namespace stowlark {

/// ResticUnavailableReason says why the backup engine could not be used.
class ResticUnavailableReason {
public:
    /// Missing: restic is not where it was expected.
    struct Missing {
        std::string path;
        bool operator==(const Missing&) const = default;
    };
    /// NotExecutable: the file at the path cannot be executed.
    struct NotExecutable {
        std::string path;
        bool operator==(const NotExecutable&) const = default;
    };
    /// LaunchFailed: starting restic failed for the given reason.
    struct LaunchFailed {
        std::string reason;
        bool operator==(const LaunchFailed&) const = default;
    };
    /// VersionMismatch: the installed restic is not a version the system works with.
    struct VersionMismatch {
        std::string found;
        std::string expected;
        bool operator==(const VersionMismatch&) const = default;
    };

    using Payload = std::variant<Missing, NotExecutable, LaunchFailed, VersionMismatch>;

    // One factory per case, named after it.
    static ResticUnavailableReason missing(std::string path) {
        return ResticUnavailableReason(Missing{std::move(path)});
    }
    static ResticUnavailableReason notExecutable(std::string path) {
        return ResticUnavailableReason(NotExecutable{std::move(path)});
    }
    static ResticUnavailableReason launchFailed(std::string reason) {
        return ResticUnavailableReason(LaunchFailed{std::move(reason)});
    }
    static ResticUnavailableReason versionMismatch(std::string found, std::string expected) {
        return ResticUnavailableReason(VersionMismatch{std::move(found), std::move(expected)});
    }

    /// is tells whether the reason is the given case.
    template <typename Case> bool is() const { return std::holds_alternative<Case>(payload_); }
    /// getIf is the case's payload when the reason is that case, else null.
    template <typename Case> const Case* getIf() const { return std::get_if<Case>(&payload_); }
    /// payload is the case itself, for std::visit.
    const Payload& payload() const { return payload_; }

    bool operator==(const ResticUnavailableReason&) const = default;

private:
    explicit ResticUnavailableReason(Payload payload) : payload_(std::move(payload)) {}

    Payload payload_;
};

} // namespace stowlark
