/*
 * Builds the sentence shown, and the log line written, when creating a destination fails.
 * creationFailureSentence rethrows the failure and picks wording by its type. A StowlarkError that
 * wraps a keyring refusal gets the keyring's wording; any other adds its own detail and suggested
 * fix. creationFailureLogLine then replaces known paths with plain words before the sentence is
 * logged.
 */
#include "app/screens/recovery/CreationFailure.hpp"

#include "core/model/Overloaded.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <filesystem>
#include <optional>

namespace stowlark {

namespace {

/// detailOf is what the error itself says beyond its general sentence, when it says more.
std::optional<std::string> detailOf(const StowlarkError& error) {
    using E = StowlarkError;
    // Payload kinds that carry no text give an empty string, which the trimming below turns into
    // no detail.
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
    // Trims surrounding white space: "  disk full\n" gives "disk full"; text made only of white
    // space gives nothing.
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

/// keyringCause is the keyring's refusal the error was made from, if it was.
const KeychainError* keyringCause(const StowlarkError& error, std::exception_ptr& holder) {
    // Only an error thrown with a nested cause can carry a keyring refusal.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (nested == nullptr || !nested->nested_ptr()) {
        return nullptr;
    }
    // The returned pointer points into the exception that holder owns, so the caller must keep
    // holder alive while using it.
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
    // A detail that only repeats the general sentence is left out rather than said twice.
    if (const auto detail = detailOf(error); detail && *detail != sentence) {
        sentence += " " + detailSentence(*detail);
    }
    if (!error.suggestedFix().empty()) {
        sentence += " " + error.suggestedFix();
    }
    return sentence;
}

// endsPath is whether a path in restic's words ends where the text goes on at `at`: at the
// end, at a separator, white space or punctuation, or a closing quote.
bool endsPath(std::string_view text, std::size_t at) {
    // The closing curly quote is three bytes in UTF-8, so it is matched as a prefix, not as one
    // character.
    return at == text.size() ||
           std::string_view("/ \t\n:,;)'\"").find(text[at]) != std::string_view::npos ||
           text.substr(at).starts_with("\u201d");
}

// replacePath replaces each occurrence of the path that is a whole path, never the beginning
// of a longer name ("/b/Backups2" is not "/b/Backups").
void replacePath(std::string& text, const std::string& path, std::string_view words) {
    if (path.empty()) {
        return;
    }
    std::size_t from = 0;
    // On a match that runs on into a longer name, the search resumes one byte later. After a
    // replacement it resumes past the inserted words, so words that contain the path are not
    // replaced again. For example, in "/b/Backups2 and /b/Backups:" with path "/b/Backups", only
    // the second occurrence is replaced.
    while ((from = text.find(path, from)) != std::string::npos) {
        if (!endsPath(text, from + path.size())) {
            ++from;
            continue;
        }
        text.replace(from, path.size(), words);
        from += words.size();
    }
}

} // namespace

std::string creationFailureLogLine(std::string_view name, std::string sentence,
                                   const std::string& folder,
                                   const std::vector<std::string>& savedSheets) {
    // Sheets are replaced before the folder. A sheet inside the folder, such as "/dest/sheet.pdf",
    // would otherwise become "the destination's folder/sheet.pdf" and no longer match its own
    // path.
    for (const auto& sheet : savedSheets) {
        replacePath(sentence, sheet, std::filesystem::path(sheet).filename().string());
    }
    // lexically_normal keeps a trailing separator, so it is stripped here: "/mnt/b/" becomes
    // "/mnt/b", which then matches "/mnt/b:" in restic's text.
    auto place = std::filesystem::path(folder).lexically_normal().string();
    while (place.size() > 1 && place.back() == '/') {
        place.pop_back();
    }
    // The root is never replaced, since "/" followed by any ending character would match inside
    // nearly every path.
    if (place != "/") {
        replacePath(sentence, place, "the destination's folder");
    }
    return "Could not set up the destination “" + std::string(name) + "”: " + sentence;
}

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
        // Any code other than folderTaken and recoverySheetNotConfirmed gets the used-sheet
        // sentence.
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
