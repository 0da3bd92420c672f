#include "app/screens/recovery/CreationFailure.hpp"

#include "core/model/Overloaded.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <optional>

namespace stowlark {

namespace {

/// detailOf is what the error itself says beyond its general sentence, when it says more.
std::optional<std::string> detailOf(const StowlarkError& error) {
    using E = StowlarkError;
    const auto text = std::visit(Overloaded{
                                     [](const E::ResticFailed& c) { return c.message; },
                                     [](const E::MalformedResticOutput& c) { return c.detail; },
                                     [](const E::NetworkUnreachable& c) { return c.detail; },
                                     [](const E::DestinationFull& c) { return c.detail; },
                                     [](const E::PermissionDenied& c) { return c.detail; },
                                     [](const E::CorruptedPack& c) { return c.detail; },
                                     [](const E::HostKeyUnverified& c) { return c.detail; },
                                     [](const auto&) { return std::string(); },
                                 },
                                 error.payload());
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

/// keyringCause is the keyring's refusal the error was made from, if it was.
const KeychainError* keyringCause(const StowlarkError& error, std::exception_ptr& holder) {
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (nested == nullptr || !nested->nested_ptr()) {
        return nullptr;
    }
    holder = nested->nested_ptr();
    try {
        std::rethrow_exception(holder);
    } catch (const KeychainError& cause) {
        return &cause;
    } catch (...) {
        return nullptr;
    }
}

std::string withDetailAndFix(const StowlarkError& error) {
    std::string sentence = error.plainEnglishMessage();
    if (const auto detail = detailOf(error); detail && *detail != sentence) {
        sentence += " " + detailSentence(*detail);
    }
    if (!error.suggestedFix().empty()) {
        sentence += " " + error.suggestedFix();
    }
    return sentence;
}

} // namespace

std::string detailSentence(const std::string& detail) {
    return "It said: \u201c" + detail + "\u201d.";
}

std::string creationFailureSentence(const std::exception_ptr& failure) {
    using CreationError = RepositoryCreationCoordinator::CreationError;
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        std::exception_ptr holder;
        if (const auto* keyring = keyringCause(error, holder)) {
            return std::string(keyringRefusedSentence) + " " +
                   detailSentence(keyring->description()) + " " + std::string(keyringRefusedFix);
        }
        return withDetailAndFix(error);
    } catch (const CreationError& error) {
        if (error.code() == CreationError::Code::folderTaken) {
            return error.sentence();
        }
        return error.code() == CreationError::Code::recoverySheetNotConfirmed
                   ? "Tick the box and type the sentence before creating the destination."
                   : "This recovery sheet has already been used. Continue to prepare a new one.";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Something went wrong.";
    }
}

} // namespace stowlark
