#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/secrets/KeychainError.hpp"
#include "core/text/Utf8.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace stowlark {

namespace {

// Every item carries the two attributes by which it is found; libsecret adds the schema's
// name as a third ("xdg:schema"), so other programs' items never match.
const SecretSchema itemSchema = [] {
    SecretSchema schema{};
    schema.name = "org.stowlark.Secret";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}();

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct SecretValueUnref {
    // libsecret keeps the value's bytes in memory that it wipes when it frees them.
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes attributes(const std::string& service, const std::string& account) {
    return Attributes(secret_attributes_build(&itemSchema, "service", service.c_str(), "account",
                                              account.c_str(), nullptr));
}

// CallDeadline cancels its cancellable when the time limit passes before it goes away, so a
// Secret Service that never answers (a hung daemon, an unanswered unlock prompt) fails the
// call instead of blocking its caller.
class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds limit)
        : limit_(limit), cancellable_(g_cancellable_new()),
          timer_([this](std::stop_token stop) { wait(stop); }) {}

    GCancellable* cancellable() const { return cancellable_.get(); }
    std::chrono::milliseconds limit() const { return limit_; }
    bool expired() const { return expired_; }

private:
    void wait(std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, limit_, [] { return false; });
        if (!stop.stop_requested()) {
            expired_ = true;
            g_cancellable_cancel(cancellable_.get());
        }
    }

    std::chrono::milliseconds limit_;
    std::unique_ptr<GCancellable, ObjectUnref> cancellable_;
    std::atomic<bool> expired_{false};
    std::jthread timer_; // last, so that it stops before the cancellable goes away
};

// failure words a libsecret error for the user: the Secret Service's own message without
// the D-Bus error name, or the time limit when the deadline cancelled the call.
KeychainError failure(const char* operation, ErrorPtr error, const CallDeadline& deadline) {
    if (deadline.expired() && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return KeychainError::unexpectedStatus(
            G_IO_ERROR_TIMED_OUT, operation,
            fmt::format("The Secret Service did not answer within {} seconds",
                        static_cast<double>(deadline.limit().count()) / 1000.0));
    }
    g_dbus_error_strip_remote_error(error.get());
    return KeychainError::unexpectedStatus(error->code, operation, error->message);
}

using ItemList = std::unique_ptr<GList, ItemListFree>;

// findItems lists the items with the attributes; with SECRET_SEARCH_UNLOCK the Secret
// Service may ask the user to unlock their keyring, and an item stays locked when they do not.
ItemList findItems(const Attributes& query, int flags, const CallDeadline& deadline,
                   const char* operation) {
    GError* error = nullptr;
    ItemList items(secret_service_search_sync(nullptr, &itemSchema, query.get(),
                                              static_cast<SecretSearchFlags>(flags),
                                              deadline.cancellable(), &error));
    if (error != nullptr) {
        throw failure(operation, ErrorPtr(error), deadline);
    }
    return items;
}

// throwIfLocked refuses an item of a locked keyring: libsecret would report it as absent
// when reading and leave it in place when deleting, both without an error.
void throwIfLocked(SecretItem* item, const char* operation) {
    if (secret_item_get_locked(item)) {
        throw KeychainError::unexpectedStatus(SECRET_ERROR_IS_LOCKED, operation,
                                              "The keyring that holds the secret is locked");
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string servicePrefix,
                                                 bool useDataProtectionKeychain,
                                                 std::chrono::milliseconds callTimeout)
    : servicePrefix_(std::move(servicePrefix)),
      useDataProtectionKeychain_(useDataProtectionKeychain), callTimeout_(callTimeout) {}

std::string KeychainCredentialStore::service(SecretKind kind) const {
    return servicePrefix_ + "." + std::string(serviceVersion) + "." + std::string(rawValue(kind));
}

std::optional<std::string> KeychainCredentialStore::secret(SecretKind kind,
                                                           const RepositoryID& id) const {
    const auto itemService = service(kind);
    const auto query = attributes(itemService, id.description());
    const CallDeadline deadline(callTimeout_);
    const auto items =
        findItems(query, SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS, deadline, "read");
    if (!items) {
        return std::nullopt;
    }
    auto* item = SECRET_ITEM(items->data);
    throwIfLocked(item, "read");
    const std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
    gsize length = 0;
    const gchar* bytes = value ? secret_value_get(value.get(), &length) : nullptr;
    if (bytes == nullptr || !isValidUtf8(std::string_view(bytes, length))) {
        throw KeychainError::corruptItem(itemService);
    }
    return std::string(bytes, length);
}

void KeychainCredentialStore::setSecret(const std::string& secret, SecretKind kind,
                                        const RepositoryID& id) {
    const auto account = id.description();
    const auto query = attributes(service(kind), account);
    const CallDeadline deadline(callTimeout_);

    // Storing replaces an item with the same attributes; looking first only tells whether
    // this is an update or an add, so that a failure names the right operation.
    const char* operation =
        findItems(query, SECRET_SEARCH_NONE, deadline, "update") ? "update" : "add";

    // The Secret Service never synchronises items to other devices, and the default
    // collection is readable only while it is unlocked.
    const std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const auto label = "Stowlark — " + account;
    GError* error = nullptr;
    secret_service_store_sync(nullptr, &itemSchema, query.get(), SECRET_COLLECTION_DEFAULT,
                              label.c_str(), value.get(), deadline.cancellable(), &error);
    if (error != nullptr) {
        throw failure(operation, ErrorPtr(error), deadline);
    }
}

void KeychainCredentialStore::deleteSecret(SecretKind kind, const RepositoryID& id) {
    const auto query = attributes(service(kind), id.description());
    const CallDeadline deadline(callTimeout_);
    const auto items =
        findItems(query, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK, deadline, "delete");
    for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        throwIfLocked(item, "delete");
        GError* error = nullptr;
        secret_item_delete_sync(item, deadline.cancellable(), &error);
        if (error != nullptr) {
            throw failure("delete", ErrorPtr(error), deadline);
        }
    }
}

void KeychainCredentialStore::deleteAllSecrets(const RepositoryID& id) {
    for (const auto kind : allCases<SecretKind>()) {
        deleteSecret(kind, id);
    }
}

} // namespace stowlark
