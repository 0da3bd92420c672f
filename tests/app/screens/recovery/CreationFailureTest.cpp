/*
 * Tests `creationFailureSentence`, which turns whatever creating a destination threw, even a
 * non-exception value, into one sentence for the user. It also tests `creationFailureLogLine`,
 * which puts the destination's name before that sentence and replaces the chosen folder's path and
 * saved sheet paths with words, so the Log line needs no placeholder.
 */
#include "app/screens/recovery/CreationFailure.hpp"

#include "core/history/HistoryRecords.hpp"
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
    // Rethrowing the cause and throwing the error inside its catch block lets
    // `std::throw_with_nested` attach the cause as the nested exception of the returned error.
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
    // The engine's output ends with a newline, which the expected sentence drops inside the
    // quotes.
    const auto resticFailed = StowlarkError::resticFailed(1, "Fatal: create key in repository\n");
    const auto keyring = KeychainError::unexpectedStatus(2, "add", "Prompt was dismissed");
    // An engine failure whose text is the keyring's own; nested inside the keyring error, it must
    // be told as a keyring refusal.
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
        // Every sentence is checked for the case name and for a double space, which would mean two
        // parts were joined around an empty one.
        EXPECT_EQ(sentence.find("alreadyFinished"), std::string::npos);
        EXPECT_EQ(sentence.find("  "), std::string::npos);
    }
}

// The Log keeps its lines redacted: the folder restic names, and the recovery sheets saved for
// it, are told in words there, so that the stored line reads whole with no placeholder.
TEST(CreationFailureTest, TheLogLineNamesTheChosenFolderAndSavedSheetsWithoutAPath) {
    // The folder and a sheet saved outside it, used as the paths to be replaced.
    const std::string folder = "/home/ann/Backups/Stowlark";
    const std::string sheet = "/home/ann/Desktop/Stowlark recovery sheet — Home.pdf";
    struct Case {
        const char* label;
        std::string sentence;
        std::string folder;
        std::vector<std::string> sheets;
        std::string line;
    };
    // The folder is replaced even when typed with a trailing slash, but not inside a longer name
    // such as the folder followed by "2". A sheet is told by its file name alone.
    const Case cases[] = {
        {"restic names the folder three times",
         "The backup engine reported a problem. It said: “Fatal: create repository at " + folder +
             " failed: Fatal: unable to open repository at " + folder + ": mkdir " + folder +
             "/keys: permission denied”. Export diagnostics from the Log section and try again.",
         folder,
         {},
         "Could not set up the destination “Home”: The backup engine reported a problem. It "
         "said: “Fatal: create repository at the destination's folder failed: Fatal: unable to "
         "open repository at the destination's folder: mkdir the destination's folder/keys: "
         "permission denied”. Export diagnostics from the Log section and try again."},
        {"the folder chosen with a trailing slash, named at the quote's end",
         "It said: “config file already exists at " + folder + "”.",
         folder + "/",
         {},
         "Could not set up the destination “Home”: It said: “config file already exists at the "
         "destination's folder”."},
        {"a longer name that begins with the folder's is another place",
         "It said: “" + folder + "2 is full”.",
         folder,
         {},
         "Could not set up the destination “Home”: It said: “" + folder + "2 is full”."},
        {"a saved sheet by its file name",
         "Failed. The recovery sheet saved as “" + sheet + "” is void.",
         folder,
         {sheet},
         "Could not set up the destination “Home”: Failed. The recovery sheet saved as "
         "“Stowlark recovery sheet — Home.pdf” is void."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto line = creationFailureLogLine("Home", c.sentence, c.folder, c.sheets);
        EXPECT_EQ(line, c.line);
    }
    // The redaction the Log applies leaves the folder's line as it is.
    const auto stored = LogEntry("id", Date{}, LogLevel::error, "destinations",
                                 creationFailureLogLine("Home", cases[0].sentence, folder), "");
    EXPECT_EQ(stored.message, cases[0].line);
}

} // namespace
} // namespace stowlark
