#pragma once

#include "engine/output/ResticItemError.hpp"
#include "engine/output/ResticNode.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "engine/output/ResticStatus.hpp"
#include "engine/output/ResticSummary.hpp"
#include "engine/output/ResticVerboseStatus.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// ResticMessage is one decoded line of restic's JSON output.
class ResticMessage {
public:
    /// Initialized is an "initialized" line ("init --json", restic 0.15 on).
    struct Initialized {
        std::optional<std::string> repositoryID; // "id"
        std::optional<std::string> repository;   // "repository"
        bool operator==(const Initialized&) const = default;
    };
    /// ExitError is an "exit_error" line on standard error (restic 0.17 on).
    struct ExitError {
        std::int32_t code = 1;
        std::string message;
        bool operator==(const ExitError&) const = default;
    };
    /// Unrecognized is a line of another type, or ("" as messageType) no usable type at all.
    struct Unrecognized {
        std::string messageType;
        std::string raw;
        bool operator==(const Unrecognized&) const = default;
    };

    using Payload =
        std::variant<Initialized, ResticStatus, ResticSummary, ResticItemError, ResticVerboseStatus,
                     ExitError, ResticSnapshot, ResticNode, Unrecognized>;

    static ResticMessage initialized(std::optional<std::string> repositoryID,
                                     std::optional<std::string> repository) {
        return ResticMessage(Initialized{std::move(repositoryID), std::move(repository)});
    }
    static ResticMessage status(ResticStatus value) { return ResticMessage(std::move(value)); }
    static ResticMessage summary(ResticSummary value) { return ResticMessage(std::move(value)); }
    static ResticMessage itemError(ResticItemError value) {
        return ResticMessage(std::move(value));
    }
    static ResticMessage verboseStatus(ResticVerboseStatus value) {
        return ResticMessage(std::move(value));
    }
    static ResticMessage exitError(std::int32_t code, std::string message) {
        return ResticMessage(ExitError{code, std::move(message)});
    }
    static ResticMessage snapshot(ResticSnapshot value) { return ResticMessage(std::move(value)); }
    static ResticMessage node(ResticNode value) { return ResticMessage(std::move(value)); }
    static ResticMessage unrecognized(std::string messageType, std::string raw) {
        return ResticMessage(Unrecognized{std::move(messageType), std::move(raw)});
    }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(payload_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&payload_); }
    const Payload& payload() const { return payload_; }

    bool operator==(const ResticMessage&) const = default;

private:
    explicit ResticMessage(Payload payload) : payload_(std::move(payload)) {}

    Payload payload_;
};

} // namespace stowlark
