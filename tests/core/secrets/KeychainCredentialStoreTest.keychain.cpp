#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/secrets/KeychainError.hpp"

#include <gtest/gtest.h>

// The master-password unlock below needs libsecret's encoding of a secret for D-Bus.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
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
std::vector<StoredItem> itemsUnder(const std::string& service) {
    GHashTable* query = secret_attributes_build(&itemSchema, "service", service.c_str(), nullptr);
    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        nullptr, &itemSchema, query,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(query);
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

// plantItem stores raw bytes under the store's naming, as another program might have.
void plantItem(const std::string& service, const std::string& account, const std::string& bytes) {
    GHashTable* attributes = secret_attributes_build(&itemSchema, "service", service.c_str(),
                                                     "account", account.c_str(), nullptr);
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/octet-stream");
    GError* error = nullptr;
    secret_service_store_sync(nullptr, &itemSchema, attributes, SECRET_COLLECTION_DEFAULT,
                              "planted", value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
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

TEST_F(KeychainCredentialStoreTest, ALockedKeyringIsAnErrorNeverAnAbsentOrDeletedSecret) {
    using namespace std::chrono_literals;
    store.setSecret("kept", SecretKind::repositoryPassword, first);
    KeychainCredentialStore quick("com.vantorel", false, 5s);
    const struct {
        const char* operation;
        std::function<void()> run;
    } cases[] = {
        {"read", [&] { (void)quick.secret(SecretKind::repositoryPassword, first); }},
        {"update", [&] { quick.setSecret("new", SecretKind::repositoryPassword, first); }},
        {"add", [&] { quick.setSecret("new", SecretKind::sftpPassword, first); }},
        {"delete", [&] { quick.deleteSecret(SecretKind::repositoryPassword, first); }},
        {"delete", [&] { quick.deleteAllSecrets(first); }},
    };
    {
        const LockedKeyring locked;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.operation);
            try {
                c.run();
                ADD_FAILURE() << "succeeded on a locked keyring";
            } catch (const KeychainError& error) {
                const auto* failure = error.getIf<KeychainError::UnexpectedStatus>();
                ASSERT_NE(failure, nullptr) << error.description();
                EXPECT_EQ(failure->operation, c.operation);
                EXPECT_FALSE(failure->message.empty());
            }
        }
    }
    EXPECT_EQ(store.secret(SecretKind::repositoryPassword, first), "kept");
    EXPECT_EQ(store.secret(SecretKind::sftpPassword, first), std::nullopt);
}

} // namespace
} // namespace stowlark
