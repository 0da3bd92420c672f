#pragma once

#include "engine/output/ResticItemError.hpp"
#include "engine/output/ResticNode.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "engine/output/ResticStatus.hpp"
#include "engine/output/ResticSummary.hpp"
#include "engine/output/ResticVerboseStatus.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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

    /// Boxed holds a payload that is large and rare (a summary, a snapshot) on the heap, so
    /// that a message is no larger than the node or status that most lines carry. A copy
    /// copies the payload; equality compares it. Only a moved-from box is empty.
    template <typename T> class Boxed {
    public:
        Boxed() : value_(std::make_unique<T>()) {}
        explicit Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
        Boxed(const Boxed& other)
            : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
        Boxed(Boxed&&) noexcept = default;
        Boxed& operator=(const Boxed& other) {
            if (value_ && other.value_) {
                *value_ = *other.value_;
            } else {
                value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
            }
            return *this;
        }
        Boxed& operator=(Boxed&&) noexcept = default;
        T& operator*() { return *value_; }
        const T& operator*() const { return *value_; }
        bool operator==(const Boxed& other) const {
            return value_ && other.value_ ? *value_ == *other.value_ : value_ == other.value_;
        }

    private:
        std::unique_ptr<T> value_;
    };

    using Payload = std::variant<Initialized, ResticStatus, Boxed<ResticSummary>, ResticItemError,
                                 ResticVerboseStatus, ExitError, Boxed<ResticSnapshot>, ResticNode,
                                 Unrecognized>;

    /// ResticMessage is an "initialized" message without values: the starting point of a
    /// message that a reader fills in again for every line.
    ResticMessage() = default;

    static ResticMessage initialized(std::optional<std::string> repositoryID,
                                     std::optional<std::string> repository) {
        return ResticMessage(Initialized{std::move(repositoryID), std::move(repository)});
    }
    static ResticMessage status(ResticStatus value) { return ResticMessage(std::move(value)); }
    static ResticMessage summary(ResticSummary value) {
        return ResticMessage(Boxed<ResticSummary>(std::move(value)));
    }
    static ResticMessage itemError(ResticItemError value) {
        return ResticMessage(std::move(value));
    }
    static ResticMessage verboseStatus(ResticVerboseStatus value) {
        return ResticMessage(std::move(value));
    }
    static ResticMessage exitError(std::int32_t code, std::string message) {
        return ResticMessage(ExitError{code, std::move(message)});
    }
    static ResticMessage snapshot(ResticSnapshot value) {
        return ResticMessage(Boxed<ResticSnapshot>(std::move(value)));
    }
    static ResticMessage node(ResticNode value) { return ResticMessage(std::move(value)); }
    static ResticMessage unrecognized(std::string messageType, std::string raw) {
        return ResticMessage(Unrecognized{std::move(messageType), std::move(raw)});
    }

    template <typename Case> bool is() const {
        return std::holds_alternative<Stored<Case>>(payload_);
    }
    template <typename Case> const Case* get_if() const {
        const auto* stored = std::get_if<Stored<Case>>(&payload_);
        if constexpr (isBoxed<Case>) {
            return stored ? &**stored : nullptr;
        } else {
            return stored;
        }
    }

    /// emplace makes the message a Case and returns it to be filled in. A message that is
    /// already a Case keeps its payload, and with it the storage of its texts and lists, so
    /// that a reader reusing one message for every line allocates nothing per line.
    template <typename Case> Case& emplace() {
        auto* stored = std::get_if<Stored<Case>>(&payload_);
        if (stored == nullptr) {
            stored = &payload_.template emplace<Stored<Case>>();
        }
        if constexpr (isBoxed<Case>) {
            return **stored;
        } else {
            return *stored;
        }
    }

    bool operator==(const ResticMessage&) const = default;

private:
    template <typename Case>
    static constexpr bool isBoxed =
        std::is_same_v<Case, ResticSummary> || std::is_same_v<Case, ResticSnapshot>;
    template <typename Case> using Stored = std::conditional_t<isBoxed<Case>, Boxed<Case>, Case>;

    explicit ResticMessage(Payload payload) : payload_(std::move(payload)) {}

    Payload payload_;
};

} // namespace stowlark
