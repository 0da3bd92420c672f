/*
 * Checks how InMemoryCredentialStore's repositoryPassword reads a destination's password: it
 * returns the secret stored under SecretKind::repositoryPassword and ignores other kinds stored
 * for that destination, a missing one throws passwordMissing naming the destination, and an
 * exception set as the store's failure reaches the caller unchanged, not as a StowlarkError.
 */
#include "core/model/StowlarkError.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stowlark {
namespace {

// Parsed from lowercase text; the error of the missing-password test names it in uppercase.
const RepositoryID destination(*Uuid::fromString("0f8e3c2a-1b4d-4e5f-8a9b-0c1d2e3f4a5b"));

TEST(CredentialStoringTest, RepositoryPasswordIsTheStoredRepositoryPassword) {
    InMemoryCredentialStore store;
    auto allowance = UnlockAllowance::once();
    store.setSecret("access key", SecretKind::s3AccessKeyID, destination);
    store.setSecret("correct horse", SecretKind::repositoryPassword, destination);
    EXPECT_EQ(store.repositoryPassword(destination, allowance), "correct horse");
}

TEST(CredentialStoringTest, AMissingRepositoryPasswordIsItsOwnCaseNamingTheDestination) {
    InMemoryCredentialStore store;
    auto allowance = UnlockAllowance::once();
    store.setSecret("sftp", SecretKind::sftpPassword, destination);
    try {
        (void)store.repositoryPassword(destination, allowance);
        FAIL() << "no error";
    } catch (const StowlarkError& error) {
        // An SFTP password stored for the destination does not count as its repository password.
        EXPECT_EQ(error, StowlarkError::passwordMissing("0F8E3C2A-1B4D-4E5F-8A9B-0C1D2E3F4A5B"));
    }
}

TEST(CredentialStoringTest, TheStoresOwnErrorPassesThroughUnchanged) {
    InMemoryCredentialStore store;
    auto allowance = UnlockAllowance::once();
    // Set before the call, so repositoryPassword throws this instead of reading a secret.
    store.failure = std::make_exception_ptr(std::runtime_error("store refused"));
    try {
        (void)store.repositoryPassword(destination, allowance);
        FAIL() << "no error";
    } catch (const StowlarkError&) {
        FAIL() << "the store's error was turned into a StowlarkError";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "store refused");
    }
}

} // namespace
} // namespace stowlark
