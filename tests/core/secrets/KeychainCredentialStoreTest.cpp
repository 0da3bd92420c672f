#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/secrets/KeychainError.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// SessionBusAddress points this process's session bus at another address for one test.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const std::string& address) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        ::setenv(name, address.c_str(), 1);
    }
    ~SessionBusAddress() {
        if (previous_) {
            ::setenv(name, previous_->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    static constexpr const char* name = "DBUS_SESSION_BUS_ADDRESS";
    std::optional<std::string> previous_;
};

// SilentListener is a socket that takes connections into its queue and never answers, like
// a bus whose daemon has hung.
class SilentListener {
public:
    explicit SilentListener(const std::filesystem::path& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0) {
            throw std::runtime_error("cannot listen on " + path.string());
        }
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    int fd_;
};

const RepositoryID destination(*Uuid::fromString("0F8E3C2A-1B4D-4E5F-8A9B-0C1D2E3F4A5B"));

struct Operation {
    const char* name;
    std::function<void(KeychainCredentialStore&)> run;
};

const Operation operations[] = {
    {"read", [](auto& store) { (void)store.secret(SecretKind::repositoryPassword, destination); }},
    // The first save of a password: nothing is known to be there to update.
    {"save",
     [](auto& store) { store.setSecret("pw", SecretKind::repositoryPassword, destination); }},
    {"delete", [](auto& store) { store.deleteSecret(SecretKind::sftpPassword, destination); }},
    {"delete", [](auto& store) { store.deleteAllSecrets(destination); }},
};

// expectFailure runs the operation and returns the store's error and how long it took.
std::pair<KeychainError, std::chrono::steady_clock::duration>
expectFailure(const Operation& operation, KeychainCredentialStore& store) {
    const auto start = std::chrono::steady_clock::now();
    try {
        operation.run(store);
    } catch (const KeychainError& error) {
        return {error, std::chrono::steady_clock::now() - start};
    }
    ADD_FAILURE() << "no error";
    return {KeychainError::missingEntitlement(), {}};
}

TEST(KeychainCredentialStoreTest, WithoutASessionBusEveryOperationFailsAtOnceAndReadably) {
    test::TemporaryFolder folder;
    const SessionBusAddress bus("unix:path=" + (folder / "no-bus").string());
    KeychainCredentialStore store("com.vantorel", false);
    EXPECT_FALSE(store.usesDataProtectionKeychain());

    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        const auto [error, took] = expectFailure(operation, store);
        const auto* failure = error.getIf<KeychainError::UnexpectedStatus>();
        ASSERT_NE(failure, nullptr) << error.description();
        EXPECT_EQ(failure->operation, operation.name);
        EXPECT_EQ(error.description(),
                  "Keyring " + std::string(operation.name) + " failed: " + failure->message);
        EXPECT_NE(failure->message.find("No such file or directory"), std::string::npos)
            << failure->message;
        // The bus's own error, not the time limit's: it did not wait for the limit, whose
        // bound here only catches a hang on a machine however busy.
        EXPECT_LT(took, KeychainCredentialStore::defaultCallTimeout);
    }
}

TEST(KeychainCredentialStoreTest, ABusThatNeverAnswersFailsAfterTheTimeLimit) {
    test::TemporaryFolder folder;
    const SilentListener listener(folder / "bus");
    const SessionBusAddress bus("unix:path=" + (folder / "bus").string());
    KeychainCredentialStore store("com.vantorel", false, 300ms);

    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        const auto [error, took] = expectFailure(operation, store);
        EXPECT_EQ(error, KeychainError::notAnswering(operation.name, 300ms)) << error.description();
        EXPECT_GE(took, 300ms);
        // Ended at its limit rather than hanging; the bound allows for a busy machine.
        EXPECT_LT(took, 1min);
    }
}

} // namespace
} // namespace stowlark
