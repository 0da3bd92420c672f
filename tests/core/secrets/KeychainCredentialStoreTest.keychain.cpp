#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/text/ShellQuoting.hpp"
#include "tests/support/DBusMock.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

// The master-password unlock below needs libsecret's encoding of a secret for D-Bus.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

// itemSchema is how the store names its items; the tests plant and inspect items with it.
const SecretSchema itemSchema = [] {
    SecretSchema schema{};
    schema.name = "org.stowlark.Secret";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}();

void throwIf(GError* error) {
    if (error != nullptr) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
}

// StoredItem is what the Secret Service holds for one item.
struct StoredItem {
    std::string account;
    std::string label;
    std::string path;
    std::string secret;
};

// itemsUnder lists every item of the store's schema with the service, by account.
// It asks through a connection of its own, which reaches the daemon that runs now: libsecret's
// shared one stays with the first daemon it reached.
std::vector<StoredItem> itemsUnder(const std::string& service) {
    GError* error = nullptr;
    SecretService* connection = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                         SECRET_SERVICE_NONE, nullptr, &error);
    throwIf(error);
    GHashTable* query = secret_attributes_build(&itemSchema, "service", service.c_str(), nullptr);
    GList* found = secret_service_search_sync(
        connection, &itemSchema, query,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(query);
    g_object_unref(connection);
    throwIf(error);

    std::vector<StoredItem> items;
    for (GList* entry = found; entry != nullptr; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        StoredItem stored;
        GHashTable* attributes = secret_item_get_attributes(item);
        stored.account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
        g_hash_table_unref(attributes);
        gchar* label = secret_item_get_label(item);
        stored.label = label;
        g_free(label);
        stored.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            stored.secret.assign(bytes, length);
            secret_value_unref(value);
        }
        items.push_back(stored);
    }
    g_list_free_full(found, g_object_unref);
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.account < b.account; });
    return items;
}

// plantItem stores raw bytes under the store's naming in the collection, as another program
// might have, through a connection of its own as itemsUnder does.
void plantItem(const std::string& service, const std::string& account, const std::string& bytes,
               const char* collection = SECRET_COLLECTION_DEFAULT) {
    GError* error = nullptr;
    SecretService* connection = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                         SECRET_SERVICE_NONE, nullptr, &error);
    throwIf(error);
    GHashTable* attributes = secret_attributes_build(&itemSchema, "service", service.c_str(),
                                                     "account", account.c_str(), nullptr);
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/octet-stream");
    secret_service_store_sync(connection, &itemSchema, attributes, collection, "planted", value,
                              nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(connection);
    throwIf(error);
}

// tierPassword is the throwaway password of the tier's keyring; the tier runner sets it, and
// without it these tests would reach the user's own keyring.
const char* tierPassword() {
    return std::getenv("STOWLARK_KEYCHAIN_TIER_PASSWORD");
}

// LockedKeyring locks the default collection for one test, then unlocks it again with the
// tier's password through gnome-keyring's own interface, which asks no one.
class LockedKeyring {
public:
    LockedKeyring() {
        GError* error = nullptr;
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        throwIf(error);
        collection_ = secret_collection_for_alias_sync(service_, "default", SECRET_COLLECTION_NONE,
                                                       nullptr, &error);
        throwIf(error);
        GList objects{collection_, nullptr, nullptr};
        secret_service_lock_sync(service_, &objects, nullptr, nullptr, &error);
        throwIf(error);
    }
    ~LockedKeyring() {
        SecretValue* password = secret_value_new(tierPassword(), -1, "text/plain");
        GVariant* secret =
            g_variant_ref_sink(secret_service_encode_dbus_secret(service_, password));
        secret_value_unref(password);
        GError* error = nullptr;
        GVariant* reply = g_dbus_proxy_call_sync(
            G_DBUS_PROXY(service_),
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface.UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_)),
                          secret),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_variant_unref(secret);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        if (error != nullptr) {
            ADD_FAILURE() << "cannot unlock the keyring again: " << error->message;
            g_error_free(error);
        }
        g_object_unref(collection_);
        g_object_unref(service_);
    }
    LockedKeyring(const LockedKeyring&) = delete;
    LockedKeyring& operator=(const LockedKeyring&) = delete;

private:
    SecretService* service_ = nullptr;
    SecretCollection* collection_ = nullptr;
};

// ownBusVariable marks the child process that runs on a session bus of its own.
constexpr const char* ownBusVariable = "STOWLARK_KEYCHAIN_OWN_BUS";

// KeyringDaemon runs gnome-keyring-daemon on the session bus, as a login that unlocked the
// keyring with the tier's password starts it, or (unlocked false) as one that did not; it stops
// the daemon when it goes away. The keyrings stay on disk between daemons, in the process's
// data folder or in keyrings when given.
class KeyringDaemon {
public:
    explicit KeyringDaemon(bool unlocked, const std::filesystem::path& keyrings = {}) {
        std::vector<std::string> arguments{"gnome-keyring-daemon", "--foreground",
                                           "--components=secrets"};
        if (!keyrings.empty()) {
            arguments.insert(arguments.begin(), {"env", "XDG_DATA_HOME=" + keyrings.string()});
        }
        if (unlocked) {
            arguments.emplace_back("--unlock");
        }
        process_ = test::startQuietly(std::move(arguments), unlocked ? tierPassword() : "");
        test::waitForBusName("org.freedesktop.secrets", true);
    }
    ~KeyringDaemon() {
        ::kill(process_, SIGTERM);
        while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
        }
        test::waitForBusName("org.freedesktop.secrets", false);
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

private:
    pid_t process_ = -1;
};

class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the tier's private Secret Service these tests would write to the user's
        // own keyring.
        ASSERT_NE(tierPassword(), nullptr) << "run this binary through tests/tiers/keychain.sh";

        GHashTable* everything = secret_attributes_build(&itemSchema, nullptr);
        GError* error = nullptr;
        secret_service_clear_sync(nullptr, &itemSchema, everything, nullptr, &error);
        g_hash_table_unref(everything);
        throwIf(error);
    }

    static constexpr const char* passwordService = "com.vantorel.v1.repo-password";
    static constexpr const char* defaultCollection = "/org/freedesktop/secrets/collection/login/";

    KeychainCredentialStore store{"com.vantorel", false};
    RepositoryID first = RepositoryID::random();
    RepositoryID second = RepositoryID::random();
};

TEST_F(KeychainCredentialStoreTest, WritingTwiceKeepsOneItemWithTheSecondValue) {
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), std::nullopt);

    store.setSecret("first value", SecretKind::repositoryPassword, first);
    store.setSecret("zweiter Wert — ✓", SecretKind::repositoryPassword, first);

    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "zweiter Wert — ✓");
    const auto items = itemsUnder(passwordService);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account, first.description());
    EXPECT_EQ(items[0].label, "Stowlark — " + first.description());
    EXPECT_EQ(items[0].secret, "zweiter Wert — ✓");
    EXPECT_EQ(items[0].path.rfind(defaultCollection, 0), 0u) << items[0].path;
}

TEST_F(KeychainCredentialStoreTest, SecretsKeepTheirExactText) {
    for (const auto& secret :
         std::vector<std::string>{"", " padded ", "line\nbreak", std::string("nul\0inside", 10),
                                  std::string(4096, 'x')}) {
        SCOPED_TRACE(secret.substr(0, 12));
        store.setSecret(secret, SecretKind::sftpKeyPassphrase, first);
        EXPECT_EQ(store.secret(SecretKind::sftpKeyPassphrase, first), secret);
    }
}

TEST_F(KeychainCredentialStoreTest, TheSameKindForTwoDestinationsIsTwoItems) {
    store.setSecret("one", SecretKind::repositoryPassword, first);
    store.setSecret("two", SecretKind::repositoryPassword, second);

    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "one");
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, second), "two");
    auto expected = std::vector{first.description(), second.description()};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> accounts;
    for (const auto& item : itemsUnder(passwordService)) {
        accounts.push_back(item.account);
    }
    EXPECT_EQ(accounts, expected);
}

TEST_F(KeychainCredentialStoreTest, DeletingRemovesOnlyTheNamedSecretsAndMissingOnesAreNoError) {
    store.deleteSecret(SecretKind::repositoryPassword, first);
    store.deleteAllSecrets(first);

    for (const auto kind : allCases<SecretKind>()) {
        store.setSecret(std::string(rawValue(kind)), kind, first);
    }
    store.setSecret("kept", SecretKind::s3AccessKeyID, second);

    store.deleteSecret(SecretKind::s3SecretAccessKey, first);
    EXPECT_EQ(store.secret(SecretKind::s3SecretAccessKey, first), std::nullopt);
    EXPECT_EQ(store.secret(SecretKind::s3AccessKeyID, first), "s3-access-key-id");

    store.deleteAllSecrets(first);
    for (const auto kind : allCases<SecretKind>()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        EXPECT_EQ(store.secret(kind, first), std::nullopt);
    }
    EXPECT_EQ(store.secret(SecretKind::s3AccessKeyID, second), "kept");
}

TEST_F(KeychainCredentialStoreTest, AnItemThatIsNotTextIsACorruptItemNamingItsService) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"stray bytes", "AKIA\xff\xfe"},
        {"cut in the middle of a character", "pass\xe2\x80"},
        {"surrogate half", "\xed\xa0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        plantItem("com.vantorel.v1.s3-access-key-id", first.description(), c.bytes);
        try {
            (void)store.secret(SecretKind::s3AccessKeyID, first);
            ADD_FAILURE() << "read a secret that is not text";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error, KeychainError::corruptItem("com.vantorel.v1.s3-access-key-id"));
        }
    }
}

// expectTheKeyringsCase reads the destination's password as every run does and expects the
// keyring's error with the sentence of a locked keyring (answered) or a silent one.
void expectTheKeyringsCase(const std::shared_ptr<const CredentialStoring>& store,
                           const Repository& destination, bool answered) {
    try {
        (void)RepositoryResolver(store, std::nullopt).reference(destination);
        ADD_FAILURE() << "read a password from a keyring that did not hand it over";
    } catch (const StowlarkError& error) {
        const auto* keyring = error.getIf<StowlarkError::KeyringUnavailable>();
        ASSERT_NE(keyring, nullptr) << error.plainEnglishMessage();
        EXPECT_EQ(keyring->answered, answered) << keyring->detail;
        EXPECT_EQ(error.plainEnglishMessage(),
                  StowlarkError::keyringUnavailable({}, answered).plainEnglishMessage());
    }
}

Repository destination() {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Disk";
    repository.backend = RepositoryBackend::localFolder("/srv/restic");
    return repository;
}

// A keyring locked through the Secret Service's own Lock: every operation, and every run's read
// of the password, is the keyring's refusal, and nothing is deleted or overwritten.
TEST_F(KeychainCredentialStoreTest, ALockedKeyringIsAnErrorNeverAnAbsentOrDeletedSecret) {
    using namespace std::chrono_literals;
    const auto repository = destination();
    store.setSecret("kept", SecretKind::repositoryPassword, first);
    store.setSecret("kept", SecretKind::repositoryPassword, repository.id);
    // The tier's keyring cannot show an unlock prompt, so each prompt ends at once, dismissed:
    // the user's no where Stowlark asked, the keyring's lock where it did not.
    const auto quick = std::make_shared<KeychainCredentialStore>("com.vantorel", false, 5s, 5s);
    const struct {
        KeychainError expected;
        std::function<void(UnlockAllowance&)> run;
    } operations[] = {
        {KeychainError::locked("read"),
         [&](UnlockAllowance& allowance) {
             (void)quick->secretUnlocking(SecretKind::repositoryPassword, first, allowance);
         }},
        {KeychainError::locked("save"),
         [&](UnlockAllowance& allowance) {
             quick->setSecret("new", SecretKind::repositoryPassword, first, allowance);
         }},
        // A new item goes to the locked collection, which is asked to be unlocked likewise.
        {KeychainError::locked("add"),
         [&](UnlockAllowance& allowance) {
             quick->setSecret("new", SecretKind::sftpPassword, first, allowance);
         }},
        {KeychainError::locked("delete"),
         [&](UnlockAllowance& allowance) {
             quick->deleteSecret(SecretKind::repositoryPassword, first, allowance);
         }},
        {KeychainError::locked("delete"),
         [&](UnlockAllowance& allowance) { quick->deleteAllSecrets(first, allowance); }},
    };
    {
        const LockedKeyring locked;
        for (const auto& operation : operations) {
            for (const bool mayAsk : {false, true}) {
                SCOPED_TRACE(operation.expected.description() + (mayAsk ? ", asked" : ""));
                const auto operationName =
                    operation.expected.getIf<KeychainError::Locked>()->operation;
                const auto expected =
                    mayAsk ? KeychainError::notUnlocked(operationName) : operation.expected;
                auto allowance = mayAsk ? UnlockAllowance::once() : UnlockAllowance::none();
                try {
                    operation.run(allowance);
                    ADD_FAILURE() << "succeeded on a locked keyring";
                } catch (const KeychainError& error) {
                    EXPECT_EQ(error, expected) << error.description();
                }
            }
        }
        // A read or write that holds no allowance asks nobody.
        for (const auto& look : std::vector<std::function<void()>>{
                 [&] { (void)quick->secret(SecretKind::repositoryPassword, first); },
                 [&] { quick->setSecret("new", SecretKind::repositoryPassword, first); },
                 [&] { quick->deleteAllSecrets(first); }}) {
            try {
                look();
                ADD_FAILURE() << "succeeded on a locked keyring";
            } catch (const KeychainError& error) {
                EXPECT_TRUE(error.is<KeychainError::Locked>()) << error.description();
            }
        }
        expectTheKeyringsCase(quick, repository, true);
        // A run that may ask meets the dismissed prompt: the user's no, told as such.
        try {
            auto allowance = UnlockAllowance::once();
            (void)RepositoryResolver(quick, std::nullopt).reference(repository, allowance);
            ADD_FAILURE() << "read a password from a keyring that stayed locked";
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error, StowlarkError::keyringNotUnlocked(
                                 KeychainError::notUnlocked("read").description()));
        }
        // Only a secret that does not exist is absent, locked keyring or not.
        EXPECT_EQ(quick->secret(SecretKind::repositoryPassword, second), std::nullopt);
    }
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "kept");
    EXPECT_EQ(store.secret(SecretKind::sftpPassword, first), std::nullopt);
    EXPECT_EQ(itemsUnder(passwordService).size(), 2u);
}

// The cases that replace the Secret Service run again in a child process on a session bus of
// their own, with fresh keyring folders and a virtual display: libsecret talks to one bus per
// process.
TEST(KeychainCredentialStoreOwnBusTest, RunsTheTestsThatReplaceTheSecretService) {
    if (std::getenv(ownBusVariable) != nullptr) {
        GTEST_SKIP() << "already on a bus of its own";
    }
    const test::TemporaryFolder folder;
    for (const auto* name : {"runtime", "data"}) {
        std::filesystem::create_directory(folder / name);
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    // A display of its own, for gcr's prompter to show the keyring's unlock window on.
    const auto command =
        "xvfb-run -a -s '-nolisten tcp -r' env " + std::string(ownBusVariable) +
        "=1 XDG_RUNTIME_DIR=" + shellSingleQuoted((folder / "runtime").string()) +
        " XDG_DATA_HOME=" + shellSingleQuoted((folder / "data").string()) +
        " dbus-run-session --config-file=" + shellSingleQuoted(STOWLARK_SESSION_BUS_CONFIG) +
        " -- " + shellSingleQuoted(std::filesystem::read_symlink("/proc/self/exe").string()) +
        " --gtest_filter='KeychainOnItsOwnBusTest.*'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the tests above, on their own bus, failed";
}

// KeychainOnItsOwnBusTest holds the tests that start the Secret Service themselves; they run only
// in the child process above.
class KeychainOnItsOwnBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(ownBusVariable) == nullptr) {
            GTEST_SKIP() << "runs on a bus of its own, from the test above";
        }
    }
};

// After a login that did not unlock it, or a restart of its daemon, gnome-keyring holds the
// collection locked from disk and finds no item through libsecret's schema name: a run's read
// is the keyring's case all the same, and only a secret never stored is absent.
TEST_F(KeychainOnItsOwnBusTest, AKeyringStartedLockedIsTheKeyringsCaseNeverNoPassword) {
    using namespace std::chrono_literals;
    const auto store = std::make_shared<KeychainCredentialStore>("com.vantorel", false, 10s, 10s);
    const auto repository = destination();
    {
        const KeyringDaemon unlocked(true);
        store->setSecret("kept", SecretKind::repositoryPassword, repository.id);
    }
    {
        const KeyringDaemon locked(false);
        expectTheKeyringsCase(store, repository, true);
        EXPECT_EQ(store->secret(SecretKind::sftpPassword, repository.id), std::nullopt);
        // Without a prompter on the bus the daemon dismisses the unlock prompt at once.
        try {
            auto allowance = UnlockAllowance::once();
            store->setSecret("new", SecretKind::repositoryPassword, repository.id, allowance);
            ADD_FAILURE() << "overwrote a secret of a locked keyring";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error, KeychainError::notUnlocked("save")) << error.description();
        }
    }
    const KeyringDaemon unlocked(true);
    EXPECT_EQ(store->secret(SecretKind::repositoryPassword, repository.id), "kept");
}

// A Secret Service that never answers: each operation ends at its own deadline with the
// keyring's silence, never a hang and never a locked keyring or a missing secret.
TEST_F(KeychainOnItsOwnBusTest, AKeyringThatNeverAnswersEndsEachCallAtItsDeadline) {
    using namespace std::chrono_literals;
    const test::DBusMock silent(test::fixturePath("keychain/silent_secret_service.py").string(),
                                "org.freedesktop.secrets");
    const auto limit = 2s;
    // Far more than a thread start on a busy machine, far less than a hang.
    const auto margin = 20s;
    const auto store =
        std::make_shared<KeychainCredentialStore>("com.vantorel", false, limit, limit);
    const auto repository = destination();
    const struct {
        const char* operation;
        std::function<void()> run;
    } cases[] = {
        {"read", [&] { expectTheKeyringsCase(store, repository, false); }},
        {"save", [&] { store->setSecret("new", SecretKind::repositoryPassword, repository.id); }},
        {"delete", [&] { store->deleteAllSecrets(repository.id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const auto start = std::chrono::steady_clock::now();
        try {
            c.run();
            if (std::string(c.operation) != "read") {
                ADD_FAILURE() << "a keyring that never answers answered";
            }
        } catch (const KeychainError& error) {
            EXPECT_EQ(error, KeychainError::notAnswering(c.operation, limit));
        }
        const auto took = std::chrono::steady_clock::now() - start;
        std::cout << c.operation << " ended after " << test::secondsSince(start) << " s\n";
        EXPECT_GE(took, limit);
        EXPECT_LE(took, limit + margin);
    }

    // A stop request ends the wait before the deadline.
    const KeychainCredentialStore patient("com.vantorel", false, 600s, 600s);
    std::stop_source stop;
    stop.request_stop();
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)patient.secret(SecretKind::repositoryPassword, repository.id, stop.get_token());
        ADD_FAILURE() << "a keyring that never answers answered";
    } catch (const StowlarkError& error) {
        EXPECT_TRUE(error.is<StowlarkError::Canceled>()) << error.plainEnglishMessage();
    }
    EXPECT_LE(std::chrono::steady_clock::now() - start, margin);
}

// unlockRequests counts the Unlock calls that the stand-in Secret Service was sent.
int unlockRequests() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    throwIf(error);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Mock",
        "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    g_object_unref(bus);
    throwIf(error);
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tsav))", &calls);
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariantIter* arguments = nullptr;
    int count = 0;
    while (g_variant_iter_loop(calls, "(t&sav)", &time, &method, &arguments)) {
        count += std::string(method) == "Unlock" ? 1 : 0;
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
    return count;
}

// An unlock window that nobody answers: the read ends at the prompt's deadline and says the
// window is still waiting, never that the keyring is silent. It stays up for the next, which
// sends no second Unlock (gnome-keyring would queue it and show it after the first, even once
// its caller had gone) and ends the same way, read or write; a daemon that has gone since took
// its window with it, and the next daemon is asked anew.
TEST_F(KeychainOnItsOwnBusTest, AnUnansweredWindowIsNeverAskedForTwice) {
    using namespace std::chrono_literals;
    auto unanswered = std::make_unique<test::DBusMock>(
        test::fixturePath("keychain/unfinished_prompt_secret_service.py").string(),
        "org.freedesktop.secrets");
    const auto promptLimit = 2s;
    const auto store = std::make_shared<KeychainCredentialStore>("com.vantorel", false,
                                                                 promptLimit + 60s, promptLimit);
    const auto repository = destination();
    const struct {
        const char* label;
        KeychainError expected;
        std::function<void(UnlockAllowance&)> run;
    } runs[] = {
        {"the first read", KeychainError::promptOpen("read"),
         [&](UnlockAllowance& allowance) {
             (void)store->secretUnlocking(SecretKind::repositoryPassword, repository.id, allowance);
         }},
        {"a second run", KeychainError::promptOpen("read"),
         [&](UnlockAllowance& allowance) {
             (void)RepositoryResolver(store, std::nullopt).reference(repository, allowance);
         }},
        {"a save", KeychainError::promptOpen("save"),
         [&](UnlockAllowance& allowance) {
             store->setSecret("new", SecretKind::repositoryPassword, repository.id, allowance);
         }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.label);
        auto allowance = UnlockAllowance::once();
        const auto start = std::chrono::steady_clock::now();
        try {
            run.run(allowance);
            ADD_FAILURE() << "read a locked item whose window was never answered";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error, run.expected) << error.description();
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error.plainEnglishMessage(),
                      StowlarkError::keyringPromptOpen({}).plainEnglishMessage());
        }
        std::cout << run.label << " ended after " << test::secondsSince(start) << " s\n";
        EXPECT_GE(std::chrono::steady_clock::now() - start, promptLimit);
        EXPECT_LE(std::chrono::steady_clock::now() - start, promptLimit + 20s);
        EXPECT_EQ(unlockRequests(), 1);
    }

    unanswered->stop();
    const test::DBusMock next(
        test::fixturePath("keychain/dismissed_prompt_secret_service.py").string(),
        "org.freedesktop.secrets");
    auto allowance = UnlockAllowance::once();
    try {
        (void)store->secretUnlocking(SecretKind::repositoryPassword, repository.id, allowance);
        ADD_FAILURE() << "read a locked item whose window was dismissed";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error, KeychainError::notUnlocked("read")) << error.description();
    }
    EXPECT_EQ(unlockRequests(), 1) << "the next daemon was asked once";
}

// UnlockMonitor watches the session bus for Unlock requests to the Secret Service and for
// prompts that completed, as dbus-monitor does.
class UnlockMonitor {
public:
    UnlockMonitor() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        throwIf(error);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        throwIf(error);
        // Made before the filter runs on GDBus's thread; ThreadSanitizer sees the hand-over only
        // through a lock of its own, since GLib's are out of its sight.
        { const std::lock_guard madeBefore(handOver()); }
        g_dbus_connection_add_filter(connection_, &UnlockMonitor::filter, this, nullptr);
        const gchar* rules[] = {
            "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
            "type='signal',interface='org.freedesktop.Secret.Prompt',member='Completed'", nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", rules, 0u),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        throwIf(error);
        g_variant_unref(reply);
    }
    ~UnlockMonitor() {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        // The closed connection calls the filter no more; its last call, on GDBus's thread, is
        // over once the lock it took is free.
        const std::lock_guard lastCall(mutex_);
    }
    UnlockMonitor(const UnlockMonitor&) = delete;
    UnlockMonitor& operator=(const UnlockMonitor&) = delete;

    int unlocks() const {
        const std::lock_guard lock(mutex_);
        return unlocks_;
    }
    /// waitForCompleted waits until a prompt has completed, for two minutes at most.
    bool waitForCompleted() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(2), [this] { return completed_ > 0; });
    }

private:
    static std::mutex& handOver() {
        static std::mutex lock;
        return lock;
    }

    // filter counts what the monitor sees and drops it: a monitor answers nothing.
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        const auto type = g_dbus_message_get_message_type(message);
        if (!incoming ||
            (type != G_DBUS_MESSAGE_TYPE_METHOD_CALL && type != G_DBUS_MESSAGE_TYPE_SIGNAL)) {
            return message;
        }
        { const std::lock_guard madeBefore(handOver()); }
        auto* self = static_cast<UnlockMonitor*>(data);
        const std::string member =
            g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "";
        {
            const std::lock_guard lock(self->mutex_);
            self->unlocks_ += type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && member == "Unlock" ? 1 : 0;
            self->completed_ += type == G_DBUS_MESSAGE_TYPE_SIGNAL && member == "Completed" ? 1 : 0;
            self->changed_.notify_all();
        }
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* connection_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int unlocks_ = 0;
    int completed_ = 0;
};

// Prompter runs gcr's prompter on the display, which gnome-keyring asks to show its windows.
class Prompter {
public:
    Prompter() : process_(test::startQuietly({"/usr/libexec/gcr-prompter"})) {
        test::waitForBusName("org.gnome.keyring.SystemPrompter", true);
    }
    ~Prompter() {
        ::kill(process_, SIGTERM);
        while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

private:
    pid_t process_ = -1;
};

// gnome-keyring with gcr's prompter, locked: a read that leaves its unlock window unanswered at
// the deadline says that the window is waiting, and a second run sends no second Unlock and says
// the same. The password typed into the one window then serves the next read, and no second
// window comes up after it.
TEST_F(KeychainOnItsOwnBusTest, AWindowLeftOpenIsAskedForOnceAndItsAnswerServesTheNextRead) {
    using namespace std::chrono_literals;
    const auto store = std::make_shared<KeychainCredentialStore>("com.vantorel", false, 60s, 3s);
    const auto repository = destination();
    {
        const KeyringDaemon unlocked(true);
        store->setSecret("kept", SecretKind::repositoryPassword, repository.id);
    }
    const KeyringDaemon locked(false);
    const Prompter prompter;
    const UnlockMonitor monitor;

    const std::function<void(UnlockAllowance&)> runs[] = {
        [&](UnlockAllowance& allowance) {
            (void)store->secretUnlocking(SecretKind::repositoryPassword, repository.id, allowance);
        },
        [&](UnlockAllowance& allowance) {
            (void)RepositoryResolver(store, std::nullopt).reference(repository, allowance);
        },
    };
    for (const auto& run : runs) {
        auto allowance = UnlockAllowance::once();
        try {
            run(allowance);
            ADD_FAILURE() << "read from a keyring whose window was not answered";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error, KeychainError::promptOpen("read")) << error.description();
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error.plainEnglishMessage(),
                      StowlarkError::keyringPromptOpen({}).plainEnglishMessage());
        }
        EXPECT_EQ(monitor.unlocks(), 1);
    }

    // The user types the keyring's password into its window, which holds the keyboard.
    const auto typing = "xdotool search --sync --onlyvisible --name 'Unlock' >/dev/null && "
                        "xdotool type --delay 20 " +
                        shellSingleQuoted(tierPassword()) + " && xdotool key Return";
    ASSERT_EQ(std::system(typing.c_str()), 0) << typing;
    ASSERT_TRUE(monitor.waitForCompleted());
    EXPECT_EQ(store->secret(SecretKind::repositoryPassword, repository.id), "kept");
    EXPECT_EQ(monitor.unlocks(), 1);
}

// A prompt that the user dismisses ends the run's read at once, as the user's no and not as a
// keyring that did not answer; every later read of the run only looks, and asks no more.
TEST_F(KeychainOnItsOwnBusTest, ADismissedPromptEndsTheReadAtOnceAndIsNeverShownTwice) {
    using namespace std::chrono_literals;
    const test::DBusMock service(
        test::fixturePath("keychain/dismissed_prompt_secret_service.py").string(),
        "org.freedesktop.secrets");
    // Deadlines far beyond the test's bound: only the dismissal can end the read in time.
    const auto store = std::make_shared<KeychainCredentialStore>("com.vantorel", false, 600s, 600s);
    const auto repository = destination();
    auto allowance = UnlockAllowance::once();
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)store->secretUnlocking(SecretKind::repositoryPassword, repository.id, allowance);
        ADD_FAILURE() << "read a locked item whose prompt was dismissed";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error, KeychainError::notUnlocked("read")) << error.description();
    }
    std::cout << "the dismissed prompt ended the read after " << test::secondsSince(start)
              << " s\n";
    EXPECT_LE(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(unlockRequests(), 1);

    // The same run's later reads, and looks that nobody started, find it locked unasked.
    const std::function<void()> laterReads[] = {
        [&] { (void)store->secretUnlocking(SecretKind::s3AccessKeyID, repository.id, allowance); },
        [&] { (void)store->secret(SecretKind::repositoryPassword, repository.id); },
        [&] { (void)RepositoryResolver(store, std::nullopt).reference(repository, allowance); },
    };
    for (const auto& read : laterReads) {
        EXPECT_ANY_THROW(read());
    }
    EXPECT_EQ(unlockRequests(), 1);

    // A run's read through the resolver says that the keyring was not unlocked.
    auto nextRun = UnlockAllowance::once();
    try {
        (void)RepositoryResolver(store, std::nullopt).reference(repository, nextRun);
        ADD_FAILURE() << "read a locked item whose prompt was dismissed";
    } catch (const StowlarkError& error) {
        EXPECT_EQ(error.plainEnglishMessage(),
                  StowlarkError::keyringNotUnlocked({}).plainEnglishMessage());
    }
    EXPECT_EQ(unlockRequests(), 2);
}

// A first save meets a keyring with no collection yet, so gnome-keyring asks in a window for the
// new keyring's password, and the save's caller leaves while it waits. Another program keeps an
// item of the same name in the session's collection, and a second save of the item begins: it
// waits until the first, stored once its window is answered, has been taken back (with every
// item of that name), and only then lands, so the second password stays. A second save let in
// early would update the other item at once, and the first's taking back would remove it too.
TEST_F(KeychainOnItsOwnBusTest, ASaveLeftBehindIsTakenBackBeforeALaterSaveOfTheItemLands) {
    using namespace std::chrono_literals;
    const test::TemporaryFolder keyrings;
    const KeyringDaemon daemon(false, keyrings.path());
    const Prompter prompter;
    // Deadlines far beyond the test's: only the first save's caller leaves, when told to.
    const auto store = std::make_shared<KeychainCredentialStore>("com.vantorel", false, 60s, 600s);
    const auto id = RepositoryID::random();
    const auto kind = SecretKind::repositoryPassword;

    std::stop_source leave;
    auto first = std::async(std::launch::async, [&] {
        auto allowance = UnlockAllowance::once();
        store->setSecret("first", kind, id, allowance, leave.get_token());
    });
    ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --class gcr-prompter >/dev/null"),
              0);
    leave.request_stop();
    try {
        first.get();
        ADD_FAILURE() << "a save whose caller left reported success";
    } catch (const StowlarkError& error) {
        EXPECT_TRUE(error.is<StowlarkError::Canceled>()) << error.plainEnglishMessage();
    }

    plantItem("com.vantorel.v1.repo-password", id.description(), "elsewhere",
              SECRET_COLLECTION_SESSION);
    auto second = std::async(std::launch::async, [&] { store->setSecret("second", kind, id); });
    // The window is answered only once the second save waits for its turn, or has landed.
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (store->writesWaiting(kind, id) == 0 &&
           second.wait_for(1ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(store->writesWaiting(kind, id), 1u) << "the second save did not wait for the first";
    const auto answer = "xdotool type --delay 20 " + shellSingleQuoted(tierPassword()) +
                        " && xdotool key Tab && xdotool type --delay 20 " +
                        shellSingleQuoted(tierPassword()) + " && xdotool key Return";
    ASSERT_EQ(std::system(answer.c_str()), 0) << answer;
    EXPECT_NO_THROW(second.get());
    // The first save, stored once its window was answered, is taken back with every item of its
    // name; until then the other program's item stays.
    const auto elsewhere = [] {
        try {
            return std::ranges::any_of(
                itemsUnder("com.vantorel.v1.repo-password"), [](const StoredItem& item) {
                    return item.path.starts_with("/org/freedesktop/secrets/collection/session/");
                });
        } catch (const std::runtime_error&) {
            return true; // an item went while it was read
        }
    };
    const auto takenBack = std::chrono::steady_clock::now() + 2min;
    while (elsewhere() && std::chrono::steady_clock::now() < takenBack) {
        std::this_thread::sleep_for(10ms);
    }

    const auto items = itemsUnder("com.vantorel.v1.repo-password");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account, id.description());
    EXPECT_EQ(items[0].secret, "second");
}

} // namespace
} // namespace stowlark
