/*
 * Checks that each KeychainError factory yields a description naming the failed operation followed
 * by the service's own message or a fixed sentence, and that what() gives the same text. It also
 * checks that equality compares both the case and its payload, and that is and getIf reach the
 * stored case. Each table row pairs a built error with the exact sentence a user would read.
 */
#include "core/secrets/KeychainError.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(KeychainErrorTest, DescriptionsNameTheOperationAndTheServicesOwnWords) {
    const struct {
        const char* label;
        KeychainError error;
        const char* description;
    } cases[] = {
        {"refused read", KeychainError::unexpectedStatus(2, "read", "Cannot create an item"),
         "Keyring read failed: Cannot create an item"},
        {"no message", KeychainError::unexpectedStatus(-1, "delete", ""),
         "Keyring delete failed: Secret Service error -1"},
        {"corrupt item", KeychainError::corruptItem("com.vantorel.v1.s3-access-key-id"),
         "Keyring item for com.vantorel.v1.s3-access-key-id could not be read as text"},
        {"locked", KeychainError::locked("update"), "Keyring update failed: the keyring is locked"},
        {"not unlocked", KeychainError::notUnlocked("read"),
         "Keyring read failed: the keyring was not unlocked"},
        // A new item's add is, to the user, the save of a password: nothing was there to
        // update.
        {"window open", KeychainError::promptOpen("add"),
         "Keyring save failed: the keyring's window is still waiting for its password"},
        {"refused add", KeychainError::unexpectedStatus(2, "add", "Cannot create an item"),
         "Keyring save failed: Cannot create an item"},
        {"locked before the item was found", KeychainError::locked("save"),
         "Keyring save failed: the keyring is locked"},
        {"no answer", KeychainError::notAnswering("read", std::chrono::milliseconds(2500)),
         "Keyring read failed: the keyring did not answer within 2.5 seconds"},
        {"entitlement", KeychainError::missingEntitlement(),
         "This build is not allowed to use the keyring; check how it was packaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both accessors are checked, so code catching a std::exception gets the same sentence as
        // code calling description().
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

// Changing only the operation or only the status makes two unexpectedStatus errors unequal, and
// payload-free cases compare equal.
TEST(KeychainErrorTest, ComparesCaseAndPayload) {
    EXPECT_EQ(KeychainError::unexpectedStatus(1, "add", "m"),
              KeychainError::unexpectedStatus(1, "add", "m"));
    EXPECT_NE(KeychainError::unexpectedStatus(1, "add", "m"),
              KeychainError::unexpectedStatus(1, "update", "m"));
    EXPECT_NE(KeychainError::unexpectedStatus(1, "add", "m"),
              KeychainError::unexpectedStatus(2, "add", "m"));
    EXPECT_NE(KeychainError::corruptItem("a"), KeychainError::corruptItem("b"));
    EXPECT_EQ(KeychainError::missingEntitlement(), KeychainError::missingEntitlement());
    const auto corrupt = KeychainError::corruptItem("a");
    ASSERT_TRUE(corrupt.is<KeychainError::CorruptItem>());
    // getIf hands back a pointer to the stored case, and nullptr when asked for a case the error
    // does not hold.
    EXPECT_EQ(corrupt.getIf<KeychainError::CorruptItem>()->service, "a");
    EXPECT_EQ(corrupt.getIf<KeychainError::UnexpectedStatus>(), nullptr);
}

} // namespace
} // namespace stowlark
