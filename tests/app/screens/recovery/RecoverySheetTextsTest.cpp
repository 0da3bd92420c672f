/*
 * Pins the user-facing strings from RecoverySheetTexts: the spelled-out password for screen
 * readers, the proposed PDF name, the failure text that lists void sheets, and the rule for
 * matching the typed confirmation phrase.
 */
#include "app/screens/recovery/RecoverySheetTexts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stowlark {
namespace {

TEST(RecoverySheetTextsTest, SpellsThePasswordWithDashes) {
    struct Case {
        const char* password;
        const char* spoken;
    };
    // Each character becomes one word, joined by single spaces, with "-" spoken as "dash".
    // Characters are whole code points: "é" and the emoji each stay one word even though each
    // takes several bytes.
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {"ab-C9", "a b dash C 9"},
        {"--", "dash dash"},
        {"x y", "x   y"}, // a space is a word of its own, as every character is
        {"é-😀", "é dash 😀"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(RecoverySheetTexts::spokenPassword(c.password), c.spoken);
    }
}

TEST(RecoverySheetTextsTest, ProposesTheFileNameWithTheNameAsTyped) {
    // The repository name goes into the file name exactly as typed, including leading and trailing
    // spaces.
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("Garage disk"),
              "Stowlark recovery sheet — Garage disk.pdf");
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("  Spaced  "),
              "Stowlark recovery sheet —   Spaced  .pdf");
    EXPECT_EQ(RecoverySheetTexts::typedLabel(), "Type: I have saved the password");
    // A slash in the name would move the proposed file into another folder.
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("../../.ssh/x"),
              "Stowlark recovery sheet — ..-..-.ssh-x.pdf");
    // A leading slash becomes a dash too, so the name can never start an absolute path.
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("/etc"), "Stowlark recovery sheet — -etc.pdf");
}

TEST(RecoverySheetTextsTest, AFailureNamesEverySavedSheetAsVoid) {
    using RecoverySheetTexts::withVoidSheets;
    const std::string failure = "The destination could not be created.";
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string expected;
    };
    // With no files, the failure text is returned unchanged. One file uses singular wording. Two
    // files are joined with "and". Three files are joined as "a, b and c". Each path is quoted as
    // given.
    const std::vector<Case> cases = {
        {"nothing saved", {}, failure},
        {"one file",
         {"/home/ana/Stowlark recovery sheet — Disk.pdf"},
         failure + " The recovery sheet saved as “/home/ana/Stowlark recovery sheet — Disk.pdf” "
                   "is void: no destination was created with its password. Delete it."},
        {"two files",
         {"/a.pdf", "/b.pdf"},
         failure + " The recovery sheets saved as “/a.pdf” and “/b.pdf” are void: no "
                   "destination was created with their password. Delete them."},
        {"three files",
         {"/a.pdf", "/b.pdf", "/c.pdf"},
         failure + " The recovery sheets saved as “/a.pdf”, “/b.pdf” and “/c.pdf” are void: no "
                   "destination was created with their password. Delete them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(withVoidSheets(failure, c.files), c.expected);
    }
}

TEST(RecoverySheetTextsTest, PhraseIgnoresLetterCaseAndSurroundingSpacesAndTabsOnly) {
    struct Case {
        const char* typed;
        bool matches;
    };
    // Only spaces and tabs around the phrase and letter case are forgiven. A newline at either
    // end, a doubled inner space, punctuation, a missing letter or extra words all fail, and so do
    // empty and all-space input.
    const Case cases[] = {
        {"I have saved the password", true},
        {"i have saved the password", true},
        {"I HAVE SAVED THE PASSWORD", true},
        {" \tI have saved the password\t ", true},
        {"", false},
        {"   ", false},
        {"I have saved the password.", false},
        {"I have  saved the password", false},
        {"I have saved the passwor", false},
        {"I have saved the password\n", false},
        {"\nI have saved the password", false},
        {"I have saved the password and more", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(RecoverySheetTexts::confirmationMatches(c.typed), c.matches);
    }
}

} // namespace
} // namespace stowlark
