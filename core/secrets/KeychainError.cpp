/*
 * Builds the user-facing text for each keychain failure case once, when the error is made, and
 * keeps it beside the payload. The static factories each wrap one case, and the constructor runs
 * describe on it. describe checks the cases one by one, and its last line is the fallback. The
 * wording of each message comes from its operation name, which failed rewrites where the user
 * would say it differently.
 */
#include "core/secrets/KeychainError.hpp"

#include <fmt/format.h>

#include <utility>

namespace stowlark {

namespace {

// failed is "Keyring <operation> failed" in the user's words: adding a new item is, to the
// user, saving a password, where nothing was there to update.
std::string failed(const std::string& operation) {
    return "Keyring " + (operation == "add" ? std::string("save") : operation) + " failed";
}

// Each branch returns, so only one case is ever described; the order of the checks does not change
// the result.
std::string describe(const KeychainError::Payload& payload) {
    if (const auto* failure = std::get_if<KeychainError::UnexpectedStatus>(&payload)) {
        // The Secret Service always words its failures; the code stands in only if it did not.
        const auto reason = failure->message.empty()
                                ? fmt::format("Secret Service error {}", failure->status)
                                : failure->message;
        // "Keyring" is what Linux desktops call the secret store.
        return failed(failure->operation) + ": " + reason;
    }
    if (const auto* corrupt = std::get_if<KeychainError::CorruptItem>(&payload)) {
        return "Keyring item for " + corrupt->service + " could not be read as text";
    }
    if (const auto* locked = std::get_if<KeychainError::Locked>(&payload)) {
        return failed(locked->operation) + ": the keyring is locked";
    }
    if (const auto* refused = std::get_if<KeychainError::NotUnlocked>(&payload)) {
        return failed(refused->operation) + ": the keyring was not unlocked";
    }
    if (const auto* waiting = std::get_if<KeychainError::PromptOpen>(&payload)) {
        return failed(waiting->operation) +
               ": the keyring's window is still waiting for its password";
    }
    // The limit is shown in seconds as a decimal, so 10000 ms reads "10 seconds", 120000 ms reads
    // "120 seconds" and 1500 ms reads "1.5 seconds", with no trailing zeros.
    if (const auto* silent = std::get_if<KeychainError::NotAnswering>(&payload)) {
        return fmt::format("{}: the keyring did not answer within {} seconds",
                           failed(silent->operation),
                           static_cast<double>(silent->limit.count()) / 1000.0);
    }
    // Six of the seven variant cases return above, so only MissingEntitlement reaches this line.
    // That case carries no operation, so the message names none.
    return "This build is not allowed to use the keyring; check how it was packaged.";
}

} // namespace

// payload_ is declared before description_, so it is already built when describe reads it. The
// parameter itself has been moved from by then and must not be used here.
KeychainError::KeychainError(Payload payload)
    : payload_(std::move(payload)), description_(describe(payload_)) {}

KeychainError KeychainError::unexpectedStatus(std::int32_t status, std::string operation,
                                              std::string message) {
    return KeychainError(UnexpectedStatus{status, std::move(operation), std::move(message)});
}

KeychainError KeychainError::corruptItem(std::string service) {
    return KeychainError(CorruptItem{std::move(service)});
}

KeychainError KeychainError::locked(std::string operation) {
    return KeychainError(Locked{std::move(operation)});
}

KeychainError KeychainError::notUnlocked(std::string operation) {
    return KeychainError(NotUnlocked{std::move(operation)});
}

KeychainError KeychainError::promptOpen(std::string operation) {
    return KeychainError(PromptOpen{std::move(operation)});
}

KeychainError KeychainError::notAnswering(std::string operation, std::chrono::milliseconds limit) {
    return KeychainError(NotAnswering{std::move(operation), limit});
}

KeychainError KeychainError::missingEntitlement() {
    return KeychainError(MissingEntitlement{});
}

} // namespace stowlark
