#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace stowlark {

/// KeychainError is the keychain credential store's own error.
class KeychainError : public std::exception {
public:
    /// UnexpectedStatus: the Secret Service refused an operation ("read", "save" while it is
    /// not known whether an item is there, "add" of a new item, "update" of one found, or
    /// "delete"); status is the code of the failure and message its own explanation. The
    /// description says "save" for an add, the user's word for it.
    struct UnexpectedStatus {
        std::int32_t status = 0;
        std::string operation;
        std::string message;
        bool operator==(const UnexpectedStatus&) const = default;
    };
    /// CorruptItem: the stored value of the item under service is not text.
    struct CorruptItem {
        std::string service;
        bool operator==(const CorruptItem&) const = default;
    };
    /// Locked: the keyring that holds the item is locked and was not unlocked for the
    /// operation.
    struct Locked {
        std::string operation;
        bool operator==(const Locked&) const = default;
    };
    /// NotUnlocked: the user was asked to unlock the keyring for the operation and it stayed
    /// locked: the prompt was dismissed, or the desktop had no way to ask.
    struct NotUnlocked {
        std::string operation;
        bool operator==(const NotUnlocked&) const = default;
    };
    /// PromptOpen: the keyring's own window asking for its password was still open, waiting
    /// for the user, when the operation gave up waiting for it.
    struct PromptOpen {
        std::string operation;
        bool operator==(const PromptOpen&) const = default;
    };
    /// NotAnswering: the Secret Service did not finish the operation within limit.
    struct NotAnswering {
        std::string operation;
        std::chrono::milliseconds limit{0};
        bool operator==(const NotAnswering&) const = default;
    };
    /// MissingEntitlement: kept for the data-protection keychain, which has no counterpart
    /// on Linux; the Secret Service store never raises it.
    struct MissingEntitlement {
        bool operator==(const MissingEntitlement&) const = default;
    };

    using Payload = std::variant<UnexpectedStatus, CorruptItem, Locked, NotUnlocked, PromptOpen,
                                 NotAnswering, MissingEntitlement>;

    /// KeychainError wraps one case; the factories below read better at call sites.
    explicit KeychainError(Payload payload);

    static KeychainError unexpectedStatus(std::int32_t status, std::string operation,
                                          std::string message);
    static KeychainError corruptItem(std::string service);
    static KeychainError locked(std::string operation);
    static KeychainError notUnlocked(std::string operation);
    static KeychainError promptOpen(std::string operation);
    static KeychainError notAnswering(std::string operation, std::chrono::milliseconds limit);
    static KeychainError missingEntitlement();

    /// is tells whether the error is the given case.
    template <typename Case> bool is() const { return std::holds_alternative<Case>(payload_); }
    /// getIf is the case's payload when the error is that case, else null.
    template <typename Case> const Case* getIf() const { return std::get_if<Case>(&payload_); }

    /// description says what failed, naming the operation and the service's own explanation.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    /// Two errors are equal when they are the same case with equal payloads.
    bool operator==(const KeychainError& other) const { return payload_ == other.payload_; }

private:
    Payload payload_;
    std::string description_;
};

} // namespace stowlark
