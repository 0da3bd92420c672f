#include "app/screens/recovery/CreationFailure.hpp"

#include "core/model/StowlarkError.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace stowlark {
namespace {

using CreationError = RepositoryCreationCoordinator::CreationError;

TEST(CreationFailureTest, NamesEveryFailureInASentenceNeverACaseName) {
    const auto resticFailed = StowlarkError::resticFailed(1, "Fatal: create key in repository");
    struct Case {
        const char* label;
        std::exception_ptr failure;
        std::string sentence;
    };
    const Case cases[] = {
        {"a system error", std::make_exception_ptr(resticFailed),
         resticFailed.plainEnglishMessage()},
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
    }
}

} // namespace
} // namespace stowlark
