/*
 * Tests the in-memory credential store: the text of its keys, one secret kept per destination and
 * kind, deletes that touch only what they name, and an injected failure that every operation
 * throws. Each test builds its own store, so no state passes between them.
 */
#include "core/secrets/InMemoryCredentialStore.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace stowlark {
namespace {

// The optional from fromString is dereferenced unchecked, so the text must parse as a UUID.
RepositoryID destination(const char* text) {
    return RepositoryID(*Uuid::fromString(text));
}

// Two fixed, distinct destinations let the tests show that one destination's secrets never reach
// the other.
const RepositoryID first = destination("0F8E3C2A-1B4D-4E5F-8A9B-0C1D2E3F4A5B");
const RepositoryID second = destination("11111111-2222-4333-8444-555555555555");

TEST(InMemoryCredentialStoreTest, KeyIsTheUuidTextASlashAndTheRawValue) {
    // The lowercase input gives an uppercase key, so the key is built from the parsed UUID and not
    // from the text passed in.
    EXPECT_EQ(InMemoryCredentialStore::key(SecretKind::repositoryPassword,
                                           destination("0f8e3c2a-1b4d-4e5f-8a9b-0c1d2e3f4a5b")),
              "0F8E3C2A-1B4D-4E5F-8A9B-0C1D2E3F4A5B/repo-password");
    EXPECT_EQ(InMemoryCredentialStore::key(SecretKind::s3SecretAccessKey, second),
              "11111111-2222-4333-8444-555555555555/s3-secret-access-key");
}

TEST(InMemoryCredentialStoreTest, KeepsOneSecretPerDestinationAndKind) {
    InMemoryCredentialStore store;
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), std::nullopt);

    store.setSecret("one", SecretKind::repositoryPassword, first);
    store.setSecret("two", SecretKind::repositoryPassword, first);
    store.setSecret("other destination", SecretKind::repositoryPassword, second);
    store.setSecret("key id", SecretKind::s3AccessKeyID, first);

    // Three keys: first's password, which "two" overwrote, second's password, and first's access
    // key ID.
    EXPECT_EQ(store.count(), 3u);
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "two");
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, second), "other destination");
    EXPECT_EQ(store.secret(SecretKind::s3AccessKeyID, first), "key id");
    EXPECT_EQ(store.secret(SecretKind::s3AccessKeyID, second), std::nullopt);
}

TEST(InMemoryCredentialStoreTest, DeletingRemovesOnlyWhatIsNamedAndMissingSecretsAreNoError) {
    InMemoryCredentialStore store;
    for (const auto kind : allCases<SecretKind>()) {
        store.setSecret("secret", kind, first);
    }
    store.setSecret("kept", SecretKind::sftpPassword, second);

    store.deleteSecret(SecretKind::sftpPassword, first);
    // Deleting a secret that is already gone throws nothing and changes nothing.
    store.deleteSecret(SecretKind::sftpPassword, first);
    // 5 is every kind set for first, minus the one deleted, plus second's one secret.
    EXPECT_EQ(store.count(), 5u);

    store.deleteAllSecrets(first);
    store.deleteAllSecrets(first);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(store.secret(SecretKind::sftpPassword, second), "kept");
}

TEST(InMemoryCredentialStoreTest, FailureIsThrownByEveryOperationAndTouchesNothing) {
    InMemoryCredentialStore store;
    store.setSecret("secret", SecretKind::repositoryPassword, first);
    // With failure set, each operation throws this exception instead of doing its work.
    store.failure = std::make_exception_ptr(std::runtime_error("store refused"));

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"secret", [&] { (void)store.secret(SecretKind::repositoryPassword, first); }},
        {"setSecret", [&] { store.setSecret("new", SecretKind::sftpPassword, first); }},
        {"deleteSecret", [&] { store.deleteSecret(SecretKind::repositoryPassword, first); }},
        {"deleteAllSecrets", [&] { store.deleteAllSecrets(first); }},
    };
    for (const auto& [label, operation] : operations) {
        SCOPED_TRACE(label);
        // The inner catch checks that the message is the injected one, then rethrows so
        // EXPECT_THROW still sees the type.
        EXPECT_THROW(
            {
                try {
                    operation();
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "store refused");
                    throw;
                }
            },
            std::runtime_error);
        // The count stays at 1 after each operation, so a failed set or delete neither added nor
        // removed anything.
        EXPECT_EQ(store.count(), 1u);
    }

    // Clearing failure brings back normal reads, and the secret set before the failure is still
    // there.
    store.failure = nullptr;
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "secret");
}

} // namespace
} // namespace stowlark
