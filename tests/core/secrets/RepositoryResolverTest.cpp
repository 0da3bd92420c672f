/*
 * Tests how RepositoryResolver turns a Repository and its stored secrets into a
 * ResticRepositoryReference holding the restic location, password, environment and known-host
 * entry. A CountingStore wraps an in-memory store and records each kind read and each stop token
 * passed in. This lets tests check which secrets were read, in what order, and that reading stops
 * at the first missing one. Other cases cover store failures passed through unchanged or turned
 * into keyringUnavailable, the ssh agent socket given only to SFTP, and SFTP user and host values
 * refused as UnsafeDestination.
 */
#include "core/secrets/RepositoryResolver.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/KeychainError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>

namespace stowlark {
namespace {

/// CountingStore records which kinds of secret were read.
class CountingStore final : public CredentialStoring {
public:
    // Holds the actual secrets; tests set its failure field to make reads through it throw.
    InMemoryCredentialStore inner;
    // Mutable because secret is a const override yet must record every call.
    mutable std::vector<SecretKind> reads;
    mutable std::vector<std::stop_token> stopTokens;

    // Records the kind and the caller's token before delegating; the token itself is not passed on
    // to inner.
    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken = {}) const override {
        reads.push_back(kind);
        stopTokens.push_back(std::move(stopToken));
        return inner.secret(kind, id);
    }
    using CredentialStoring::deleteAllSecrets;
    using CredentialStoring::deleteSecret;
    using CredentialStoring::setSecret;
    // The overrides ignore the UnlockAllowance and stop token. The using-declarations above keep
    // the base class's other overloads visible, which the tests call with three arguments.
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   UnlockAllowance&, std::stop_token = {}) override {
        inner.setSecret(secret, kind, id);
    }
    void deleteSecret(SecretKind kind, const RepositoryID& id, UnlockAllowance&,
                      std::stop_token = {}) override {
        inner.deleteSecret(kind, id);
    }
    void deleteAllSecrets(const RepositoryID& id, UnlockAllowance&, std::stop_token = {}) override {
        inner.deleteAllSecrets(id);
    }
};

// A fresh random id per repository keeps the secrets of different cases apart in the shared store.
Repository destination(RepositoryBackend backend) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Destination";
    repository.backend = std::move(backend);
    return repository;
}

RepositoryBackend s3(std::optional<std::string> region) {
    return RepositoryBackend::s3Compatible(S3Settings{S3Provider::minio, "127.0.0.1:9000", "photos",
                                                      std::nullopt, std::move(region), true});
}

class RepositoryResolverTest : public ::testing::Test {
protected:
    // The resolver below shares this store, so secrets set here are the ones it reads.
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    // No agent: what the session runs must not reach a test.
    RepositoryResolver resolver{store, std::nullopt};
};

// A local folder gets an empty known-host entry, while SFTP on port 2222 gets the bracketed
// host-and-port form. Neither case adds any environment variables.
TEST_F(RepositoryResolverTest, LocalAndSftpDestinationsGetNoEnvironment) {
    struct Case {
        Repository repository;
        std::string knownHost;
    } cases[] = {
        {destination(RepositoryBackend::localFolder("/srv/restic")), ""},
        {destination(RepositoryBackend::sftp("ann", "backup.example.org", 2222, "/srv/restic")),
         "[backup.example.org]:2222"},
    };
    for (const auto& [repository, knownHost] : cases) {
        SCOPED_TRACE(repository.resticLocation());
        // The SFTP password is stored but must not be read: the reads check expects the repository
        // password alone.
        store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
        store->setSecret("ssh", SecretKind::sftpPassword, repository.id);
        // Cleared each pass so that only this case's reads are compared.
        store->reads.clear();
        const auto reference = resolver.reference(repository);
        EXPECT_EQ(reference,
                  (ResticRepositoryReference{repository.resticLocation(), "pw", {}, knownHost}));
        EXPECT_EQ(store->reads, std::vector{SecretKind::repositoryPassword});
    }
}

// ssh signs in through the session's agent, which holds keys whose passphrase no run could
// type; only SFTP destinations are given its socket.
TEST_F(RepositoryResolverTest, OnlySftpDestinationsAreGivenTheAgentsSocket) {
    // A second resolver given an agent socket, compared against the fixture's resolver, which has
    // none.
    const RepositoryResolver withAgent(store, "/run/user/1000/ssh-agent.socket");
    struct Case {
        Repository repository;
        bool getsAgent;
    } cases[] = {
        {destination(RepositoryBackend::localFolder("/srv/restic")), false},
        {destination(RepositoryBackend::externalDisk("Disk", "/restic", std::nullopt)), false},
        {destination(RepositoryBackend::sftp("ann", "[::1]", std::nullopt, "restic")), true},
        {destination(s3(std::nullopt)), false},
    };
    for (const auto& [repository, getsAgent] : cases) {
        SCOPED_TRACE(repository.resticLocation());
        store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
        store->setSecret("AKID", SecretKind::s3AccessKeyID, repository.id);
        store->setSecret("SECRET", SecretKind::s3SecretAccessKey, repository.id);
        // Local, external-disk and S3 destinations must lack SSH_AUTH_SOCK even though this
        // resolver knows a socket.
        const auto environment = withAgent.reference(repository).environment;
        EXPECT_EQ(environment.contains("SSH_AUTH_SOCK"), getsAgent);
        if (getsAgent) {
            EXPECT_EQ(environment.at("SSH_AUTH_SOCK"), "/run/user/1000/ssh-agent.socket");
        }
        // Without a socket no destination gets the variable, SFTP included.
        EXPECT_FALSE(resolver.reference(repository).environment.contains("SSH_AUTH_SOCK"));
    }
}

// The environment must hold exactly these three keys, with the region taken from the S3 settings.
TEST_F(RepositoryResolverTest, ObjectStorageGetsItsKeys) {
    const auto repository = destination(s3("eu-central-1"));
    store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
    store->setSecret("AKID", SecretKind::s3AccessKeyID, repository.id);
    store->setSecret("SECRET", SecretKind::s3SecretAccessKey, repository.id);
    const auto reference = resolver.reference(repository);
    EXPECT_EQ(reference.location, "s3:https://127.0.0.1:9000/photos");
    EXPECT_EQ(reference.environment,
              (std::map<std::string, std::string>{{"AWS_ACCESS_KEY_ID", "AKID"},
                                                  {"AWS_DEFAULT_REGION", "eu-central-1"},
                                                  {"AWS_SECRET_ACCESS_KEY", "SECRET"}}));
}

// The repository password is read first. When it is missing, the access key held in the store is
// never read.
TEST_F(RepositoryResolverTest, MissingSecretsFailWithoutReadingFurther) {
    const auto repository = destination(s3(std::nullopt));
    store->setSecret("AKID", SecretKind::s3AccessKeyID, repository.id);
    try {
        resolver.reference(repository);
        FAIL() << "resolved without a password";
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error, StowlarkError::passwordMissing(repository.id.description()));
    }
    // Reading stopped at the password, so the access key was never asked for.
    EXPECT_EQ(store->reads, std::vector{SecretKind::repositoryPassword});

    store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
    // Dropping only the access key makes the second read fail while the password and secret key
    // are present.
    store->deleteSecret(SecretKind::s3AccessKeyID, repository.id);
    store->setSecret("SECRET", SecretKind::s3SecretAccessKey, repository.id);
    store->reads.clear();
    try {
        resolver.reference(repository);
        FAIL() << "resolved without an access key";
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error, StowlarkError::permissionDenied(
                             std::nullopt, "no stored access key for this destination"));
    }
    // The secret key is never read once the access key is found missing, and the error is
    // permissionDenied rather than passwordMissing.
    EXPECT_EQ(store->reads,
              (std::vector{SecretKind::repositoryPassword, SecretKind::s3AccessKeyID}));
}

// A store failure that is not a KeychainError reaches the caller with its own type unchanged.
TEST_F(RepositoryResolverTest, StoreErrorsPassThrough) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/restic"));
    store->inner.failure = std::make_exception_ptr(std::runtime_error("keyring gone"));
    EXPECT_THROW(resolver.reference(repository), std::runtime_error);
}

// A locked keyring is told as the keyring's, never as a wrong password; one that does not
// answer is the keyring's too, with a sentence of its own.
TEST_F(RepositoryResolverTest, AKeyringThatRefusesOrDoesNotAnswerIsTheKeyringsError) {
    const auto repository = destination(RepositoryBackend::localFolder("/srv/restic"));
    const struct {
        const char* label;
        KeychainError refusal;
        // Only the case where the keyring gave no answer is reported as not answered.
        bool answered;
    } cases[] = {
        {"locked", KeychainError::locked("read"), true},
        {"refused", KeychainError::unexpectedStatus(2, "read", "Cannot create an item"), true},
        {"silent", KeychainError::notAnswering("read", std::chrono::seconds(10)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each KeychainError thrown by the store must come back as keyringUnavailable, carrying
        // the refusal's description and whether the keyring answered.
        store->inner.failure = std::make_exception_ptr(c.refusal);
        try {
            resolver.reference(repository);
            FAIL() << "resolved without the keyring";
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error,
                      StowlarkError::keyringUnavailable(c.refusal.description(), c.answered));
        }
    }
}

// A run that is stopped while the keyring is asked ends the keyring's wait too.
TEST_F(RepositoryResolverTest, EveryReadIsGivenTheCallersStopToken) {
    const auto repository = destination(s3(std::nullopt));
    store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
    store->setSecret("AKID", SecretKind::s3AccessKeyID, repository.id);
    store->setSecret("SECRET", SecretKind::s3SecretAccessKey, repository.id);
    std::stop_source stop;
    // An S3 destination with all secrets present reads three times (password, access key, secret
    // key), so three tokens are expected.
    resolver.reference(repository, stop.get_token());
    ASSERT_EQ(store->stopTokens.size(), 3u);
    for (const auto& token : store->stopTokens) {
        // Each recorded token must equal the caller's token, so a stop requested by the run
        // reaches every keyring read.
        EXPECT_EQ(token, stop.get_token());
    }
}

// Rejected values are those starting with a dash, holding whitespace or control characters, empty,
// or holding "@" or ":". Colons are allowed only inside one bracketed IPv6 address with nothing
// around it, no port and no zone suffix.
TEST_F(RepositoryResolverTest, RefusesSftpAddressesThatSshWouldMisread) {
    struct Case {
        const char* user;
        const char* host;
        bool safe;
    } cases[] = {
        {"ann", "backup.example.org", true},
        {"ann", "-oProxyCommand=touch /tmp/owned", false},
        {"-oProxyCommand=x", "host", false},
        {"ann", "host name", false},
        {"ann", "host\tname", false},
        {"ann\n", "host", false},
        {"ann", "host\x7f", false},
        {"ann-b", "host-1.example.org", true},
        // Empty, or holding the characters that end the user and the host in restic's
        // location, which would hand it another account, server or folder.
        {"", "host", false},
        {"ann", "", false},
        {"ann@evil.example", "host", false},
        {"ann", "evil.example@host", false},
        {"ann", "host:/other", false},
        {"ann:x", "host", false},
        // An IPv6 address is written in brackets, and then only that form holds colons.
        {"ann", "[::1]", true},
        {"ann", "[2001:db8::7]", true},
        {"ann", "[::ffff:192.0.2.1]", true},
        {"ann", "::1", false},
        {"ann", "[::1]:22", false},
        {"ann", "[::1", false},
        {"ann", "[::1]@evil", false},
        {"ann", "[evil@::1]", false},
        {"ann", "[::1 ]", false},
        {"ann", "[fe80::1%eth0]", false},
        {"ann:x", "[::1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "@" + c.host);
        const auto repository =
            destination(RepositoryBackend::sftp(c.user, c.host, std::nullopt, "restic"));
        // Each case gets a password, so the only thing that can make the resolution throw is the
        // address.
        store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
        if (c.safe) {
            // A safe address must resolve without any exception, not just without
            // UnsafeDestination.
            EXPECT_NO_THROW(resolver.reference(repository));
        } else {
            EXPECT_THROW(resolver.reference(repository), RepositoryResolver::UnsafeDestination);
        }
    }
}

// The error gives a fixed code, a sentence naming the server field, what() equal to that sentence,
// a suggested fix that mentions “@”, and no transient flag, so retrying is not offered.
TEST_F(RepositoryResolverTest, AnUnsafeDestinationHasACodeASentenceAndAFix) {
    const auto repository =
        destination(RepositoryBackend::sftp("ann", "evil@host", std::nullopt, "restic"));
    store->setSecret("pw", SecretKind::repositoryPassword, repository.id);
    try {
        resolver.reference(repository);
        FAIL() << "resolved an unsafe destination";
    } catch (const RepositoryResolver::UnsafeDestination& error) {
        EXPECT_EQ(error.code(), "unsafe_destination");
        EXPECT_EQ(error.plainEnglishMessage(),
                  "The SFTP server name of this destination is not valid.");
        EXPECT_EQ(std::string(error.what()), error.plainEnglishMessage());
        EXPECT_NE(error.suggestedFix().find("“@”"), std::string::npos) << error.suggestedFix();
        EXPECT_FALSE(error.isTransient());
    }
}

} // namespace
} // namespace stowlark
