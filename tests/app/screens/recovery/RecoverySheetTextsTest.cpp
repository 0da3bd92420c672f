#include "app/screens/recovery/RecoverySheetTexts.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(RecoverySheetTextsTest, SpellsThePasswordWithDashes) {
    struct Case {
        const char* password;
        const char* spoken;
    };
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
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("Garage disk"),
              "Stowlark recovery sheet — Garage disk.pdf");
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("  Spaced  "),
              "Stowlark recovery sheet —   Spaced  .pdf");
    EXPECT_EQ(RecoverySheetTexts::typedLabel(), "Type: I have saved the password");
    // A slash in the name would move the proposed file into another folder.
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("../../.ssh/x"),
              "Stowlark recovery sheet — ..-..-.ssh-x.pdf");
    EXPECT_EQ(RecoverySheetTexts::proposedFileName("/etc"), "Stowlark recovery sheet — -etc.pdf");
}

TEST(RecoverySheetTextsTest, PhraseIgnoresLetterCaseAndSurroundingSpacesAndTabsOnly) {
    struct Case {
        const char* typed;
        bool matches;
    };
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
