#include "app/screens/recovery/CreationFailure.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace stowlark {
namespace {

using CreationError = RepositoryCreationCoordinator::CreationError;

/// nestedIn is the error as the creation coordinator throws it: carrying its cause.
std::exception_ptr nestedIn(const StowlarkError& error, std::exception_ptr cause) {
    try {
        std::rethrow_exception(cause);
    } catch (...) {
        try {
            std::throw_with_nested(error);
        } catch (...) {
            return std::current_exception();
        }
    }
}

TEST(CreationFailureTest, NamesEveryFailureInASentenceNeverACaseName) {
    const auto resticFailed = StowlarkError::resticFailed(1, "Fatal: create key in repository\n");
    const auto keyring = KeychainError::unexpectedStatus(2, "add", "Prompt was dismissed");
    const auto fromKeyring = StowlarkError::resticFailed(-1, keyring.description());
    struct Case {
        const char* label;
        std::exception_ptr failure;
        std::string sentence;
    };
    const Case cases[] = {
        {"restic's failure with its own words and the fix", std::make_exception_ptr(resticFailed),
         "The backup engine reported a problem. It said: “Fatal: create key in repository”. "
         "Export diagnostics from the Log section and try again."},
        {"an error with nothing more to say",
         std::make_exception_ptr(StowlarkError::repositoryNotFound("/media/disk")),
         StowlarkError::repositoryNotFound("/media/disk").plainEnglishMessage() + " " +
             StowlarkError::repositoryNotFound("/media/disk").suggestedFix()},
        {"a keyring refusal is the keyring's, not the engine's",
         nestedIn(fromKeyring, std::make_exception_ptr(keyring)),
         std::string(keyringRefusedSentence) + " It said: “" + keyring.description() + "”. " +
             std::string(keyringRefusedFix)},
        {"restic's failure carrying restic's cause",
         nestedIn(resticFailed, std::make_exception_ptr(resticFailed)),
         "The backup engine reported a problem. It said: “Fatal: create key in repository”. "
         "Export diagnostics from the Log section and try again."},
        {"already finished", std::make_exception_ptr(CreationError::alreadyFinished()),
         "This recovery sheet has already been used. Continue to prepare a new one."},
        {"not confirmed", std::make_exception_ptr(CreationError::recoverySheetNotConfirmed()),
         "Tick the box and type the sentence before creating the destination."},
        {"any other error", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {"not an exception", std::make_exception_ptr(42), "Something went wrong."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto sentence = creationFailureSentence(c.failure);
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_EQ(sentence.find("alreadyFinished"), std::string::npos);
        EXPECT_EQ(sentence.find("  "), std::string::npos);
    }
}

} // namespace
} // namespace stowlark
