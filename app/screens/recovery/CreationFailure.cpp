#include "app/screens/recovery/CreationFailure.hpp"

#include "core/model/StowlarkError.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

namespace stowlark {

std::string creationFailureSentence(const std::exception_ptr& failure) {
    using CreationError = RepositoryCreationCoordinator::CreationError;
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error.plainEnglishMessage();
    } catch (const CreationError& error) {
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
