/*
 * Checks ConfirmationPhrase::matches against typed text. Case and surrounding white space are
 * forgiven, including a no-break space and a line separator. Punctuation, a doubled inner space,
 * other words, empty or blank input and a combining accent are not.
 */
#include "setup/password/ConfirmationPhrase.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(ConfirmationPhraseTest, ForgivesOnlyCaseAndSurroundingWhiteSpace) {
    struct Case {
        const char* typed;
        bool confirms;
    };
    const Case cases[] = {
        {"I have saved the password", true},
        {"i HAVE saved The PASSWORD", true},
        {"  \t\nI have saved the password\r\n ", true},
        {"\u00A0I have saved the password\u2028", true},
        {"I have saved the password.", false},
        {"I have saved  the password", false},
        {"I have saved my password", false},
        {"I have saved", false},
        {"", false},
        {"   ", false},
        {"I have sa\u0301ved the password", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ConfirmationPhrase::matches(c.typed), c.confirms);
    }
}

} // namespace
} // namespace stowlark
