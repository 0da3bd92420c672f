/*
 * Turns a caught error or a finished restore into the one line the restore screen shows. errorText
 * rethrows the captured exception so that its catch clauses sort it by type, and the two public
 * error texts differ only in how they word a StowlarkError: with or without its suggested fix.
 */
#include "app/screens/restore/BrowserTexts.hpp"

#include "core/model/StowlarkError.hpp"
#include "proof/restore/UnrestoredFiles.hpp"

namespace stowlark {
namespace {

// StowlarkText words a StowlarkError; any sentence on unrestored items follows it after one space.
template <typename StowlarkText>
std::string errorText(const std::exception_ptr& error, StowlarkText stowlarkText) {
    try {
        std::rethrow_exception(error);
    } catch (const StowlarkError& stowlarkError) {
        // A failed restore names the items it could not restore whole.
        if (const auto unrestored = UnrestoredFiles::failureSentence(stowlarkError)) {
            return stowlarkText(stowlarkError) + " " + *unrestored;
        }
        return stowlarkText(stowlarkError);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

} // namespace

std::string fullErrorText(const std::exception_ptr& error) {
    return errorText(error, [](const StowlarkError& stowlarkError) {
        return stowlarkError.plainEnglishMessage() + " " + stowlarkError.suggestedFix();
    });
}

std::string shortErrorText(const std::exception_ptr& error) {
    return errorText(error, [](const StowlarkError& stowlarkError) {
        return stowlarkError.plainEnglishMessage();
    });
}

std::string restoredSentence(std::int64_t filesRestored, const std::filesystem::path& destination) {
    // "/a/b/" names its folder in its parent path; a trailing slash would leave no name.
    const auto folder =
        destination.has_filename() ? destination.filename() : destination.parent_path().filename();
    // For example, 1 and "/x/Out" give "Restored 1 item to Out.", and 3 and "/x/Out/" give
    // "Restored 3 items to Out."
    return "Restored " + std::to_string(filesRestored) + " item" + (filesRestored == 1 ? "" : "s") +
           " to " + folder.string() + ".";
}

} // namespace stowlark
