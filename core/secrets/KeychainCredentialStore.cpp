#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/DeadlineCall.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/KeyringTurns.hpp"
#include "core/text/Utf8.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace stowlark {

namespace {

// Every item carries the two attributes by which it is found. libsecret also stores the
// schema's name ("xdg:schema"), but searches leave it out: gnome-keyring 42 does not match it
// for a collection locked from disk (after a login that did not unlock it, or a restart of the
// daemon), and would report no item where there is a locked one.
const SecretSchema itemSchema = [] {
    SecretSchema schema{};
    schema.name = "org.stowlark.Secret";
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}();

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SecretValueUnref {
    // libsecret keeps the value's bytes in memory that it wipes when it frees them.
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ItemList = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
// Shared, because a call that is walked away from still uses what it was given.
using Attributes = std::shared_ptr<GHashTable>;
using Value = std::shared_ptr<SecretValue>;

Attributes attributes(const std::string& service, const std::string& account) {
    return {secret_attributes_build(&itemSchema, "service", service.c_str(), "account",
                                    account.c_str(), nullptr),
            g_hash_table_unref};
}

// failure words a libsecret error: a locked keyring as such, anything else in the Secret
// Service's own words without the D-Bus error name.
KeychainError failure(const char* operation, GError* raw) {
    const ErrorPtr error(raw);
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return KeychainError::locked(operation);
    }
    g_dbus_error_strip_remote_error(error.get());
    return KeychainError::unexpectedStatus(error->code, operation, error->message);
}

using Service = std::shared_ptr<SecretService>;

// openService connects to the Secret Service anew for each operation. libsecret's shared
// connection keeps the daemon it reached first, so after the daemon restarts (or a call left
// to its thread connects late, to a daemon since gone) every later call would go nowhere.
Service openService(const char* operation) {
    GError* error = nullptr;
    Service service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE,
                                             nullptr, &error),
                    g_object_unref);
    if (error != nullptr) {
        throw failure(operation, error);
    }
    return service;
}

// Found is what a search found, with the connection its items use: they hold it only weakly.
struct Found {
    Service service;
    ItemList items;
};
using FoundItems = std::shared_ptr<const Found>;

} // namespace

// Call runs the store's libsecret calls, each with the deadline its kind needs.
class KeychainCredentialStore::Call {
public:
    Call(const KeychainCredentialStore& store, const char* operation, std::stop_token stop)
        : store_(store), operation_(operation), stop_(std::move(stop)) {}

    // find lists the items with the attributes, locked or not, without asking anyone to
    // unlock them; all of them with SECRET_SEARCH_ALL, else the first.
    FoundItems find(Attributes query, SecretSearchFlags flags) const {
        return callWithDeadline(
            operation_, store_.callTimeout_, stop_, [operation = operation_, query, flags]() {
                auto found = std::make_shared<Found>();
                found->service = openService(operation);
                GError* error = nullptr;
                found->items.reset(secret_service_search_sync(found->service.get(), &itemSchema,
                                                              query.get(), flags, nullptr, &error));
                if (error != nullptr) {
                    throw failure(operation, error);
                }
                return FoundItems(std::move(found));
            });
    }

    // unlock asks the desktop to unlock the locked ones among the items found (a prompt where
    // it can show one) when allowance still allows a prompt, and uses it up. An item that
    // stays locked after the prompt (dismissed, or a desktop that cannot ask) is the user's
    // no, never an absent secret; without a prompt left it is the keyring's lock.
    void unlock(const FoundItems& found, UnlockAllowance& allowance) const {
        auto locked = std::make_shared<Found>();
        locked->service = found->service;
        guint count = 0;
        for (const GList* entry = found->items.get(); entry != nullptr; entry = entry->next) {
            if (secret_item_get_locked(SECRET_ITEM(entry->data))) {
                locked->items.reset(
                    g_list_prepend(locked->items.release(), g_object_ref(entry->data)));
                ++count;
            }
        }
        if (count == 0) {
            return;
        }
        if (!allowance.take()) {
            throw KeychainError::locked(operation_);
        }
        // libsecret reports a dismissed prompt as no error and nothing unlocked.
        const auto unlocked = callWithDeadline(
            operation_, store_.promptTimeout_, stop_, [operation = operation_, locked]() {
                GError* error = nullptr;
                GList* objects = nullptr;
                const gint count = secret_service_unlock_sync(
                    locked->service.get(), locked->items.get(), nullptr, &objects, &error);
                g_list_free_full(objects, g_object_unref);
                if (error != nullptr) {
                    throw failure(operation, error);
                }
                return count;
            });
        if (unlocked < static_cast<gint>(count)) {
            throw KeychainError::notUnlocked(operation_);
        }
    }

    // takeWriteTurn waits until no earlier write of the item is under way, its calls left
    // behind included. A call that the Secret Service finishes after its caller left is taken
    // back by attributes, which would also take whatever a later write stored in between.
    KeyringTurns::Turn takeWriteTurn(const std::string& service, const std::string& account) const {
        auto taken = store_.writes_.take(service + "\n" + account, store_.promptTimeout_, stop_);
        if (!taken) {
            if (stop_.stop_requested()) {
                throw StowlarkError::canceled();
            }
            throw KeychainError::notAnswering(operation_, store_.promptTimeout_);
        }
        return std::move(taken->turn);
    }

    // run runs a call that the Secret Service answers without asking anyone.
    template <typename Function> auto run(Function function) const {
        return callWithDeadline(operation_, store_.callTimeout_, stop_, std::move(function));
    }

    // runWithPrompt runs a call that may ask the user to unlock the keyring first; undo
    // takes back what it changed when it succeeds after its caller left.
    template <typename Function, typename Undo>
    auto runWithPrompt(Function function, Undo undo) const {
        return callWithDeadline(operation_, store_.promptTimeout_, stop_, std::move(function),
                                std::move(undo));
    }

private:
    const KeychainCredentialStore& store_;
    const char* operation_;
    std::stop_token stop_;
};

KeychainCredentialStore::KeychainCredentialStore(std::string servicePrefix,
                                                 bool useDataProtectionKeychain,
                                                 std::chrono::milliseconds callTimeout,
                                                 std::chrono::milliseconds promptTimeout)
    : servicePrefix_(std::move(servicePrefix)),
      useDataProtectionKeychain_(useDataProtectionKeychain), callTimeout_(callTimeout),
      promptTimeout_(promptTimeout) {}

std::string KeychainCredentialStore::service(SecretKind kind) const {
    return servicePrefix_ + "." + std::string(serviceVersion) + "." + std::string(rawValue(kind));
}

std::optional<std::string> KeychainCredentialStore::secret(SecretKind kind, const RepositoryID& id,
                                                           std::stop_token stopToken) const {
    auto none = UnlockAllowance::none();
    return read(kind, id, std::move(stopToken), none);
}

std::optional<std::string>
KeychainCredentialStore::secretUnlocking(SecretKind kind, const RepositoryID& id,
                                         UnlockAllowance& allowance,
                                         std::stop_token stopToken) const {
    return read(kind, id, std::move(stopToken), allowance);
}

std::optional<std::string> KeychainCredentialStore::read(SecretKind kind, const RepositoryID& id,
                                                         std::stop_token stopToken,
                                                         UnlockAllowance& allowance) const {
    const auto itemService = service(kind);
    const Call call(*this, "read", std::move(stopToken));
    const auto found = call.find(attributes(itemService, id.description()), SECRET_SEARCH_NONE);
    if (!found->items) {
        return std::nullopt;
    }
    call.unlock(found, allowance);
    auto value = call.run([found]() {
        auto* first = SECRET_ITEM(found->items->data);
        GError* error = nullptr;
        secret_item_load_secret_sync(first, nullptr, &error);
        if (error != nullptr) {
            throw failure("read", error);
        }
        return ValuePtr(secret_item_get_secret(first));
    });
    gsize length = 0;
    const gchar* bytes = value ? secret_value_get(value.get(), &length) : nullptr;
    if (bytes == nullptr || !isValidUtf8(std::string_view(bytes, length))) {
        throw KeychainError::corruptItem(itemService);
    }
    return std::string(bytes, length);
}

void KeychainCredentialStore::setSecret(const std::string& secret, SecretKind kind,
                                        const RepositoryID& id, std::stop_token stopToken) {
    const auto account = id.description();
    const auto query = attributes(service(kind), account);
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"),
        secret_value_unref);

    // An item found by its attributes is updated in place, wherever it is kept, so that a
    // second write never leaves two.
    // Saving is what the user asked for: it may ask to unlock the keyring, once.
    auto allowance = UnlockAllowance::once();
    const Call update(*this, "update", stopToken);
    const auto turn = update.takeWriteTurn(service(kind), account);
    const auto found = update.find(query, SECRET_SEARCH_ALL);
    if (found->items) {
        update.unlock(found, allowance);
        update.run([found, value, turn]() {
            for (GList* entry = found->items.get(); entry != nullptr; entry = entry->next) {
                GError* error = nullptr;
                secret_item_set_secret_sync(SECRET_ITEM(entry->data), value.get(), nullptr, &error);
                if (error != nullptr) {
                    throw failure("update", error);
                }
            }
            return true;
        });
        return;
    }

    // The Secret Service never synchronises items to other devices, and the default
    // collection is readable only while it is unlocked; libsecret asks to unlock it first.
    // An item stored after the caller left would be a password nobody knows of, perhaps for
    // a destination whose connection was undone: it is removed again. The call holds the
    // item's write turn until it has been, so that no later write of the same item can land
    // in between and be removed with it.
    Call(*this, "add", std::move(stopToken))
        .runWithPrompt(
            [query, value, label = "Stowlark — " + account, turn]() {
                const auto service = openService("add");
                GError* error = nullptr;
                secret_service_store_sync(service.get(), &itemSchema, query.get(),
                                          SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                          nullptr, &error);
                if (error != nullptr) {
                    throw failure("add", error);
                }
                return true;
            },
            [query]() {
                const auto service = openService("delete");
                GError* error = nullptr;
                secret_service_clear_sync(service.get(), &itemSchema, query.get(), nullptr, &error);
                if (error != nullptr) {
                    throw failure("delete", error);
                }
            });
}

void KeychainCredentialStore::deleteSecret(SecretKind kind, const RepositoryID& id,
                                           std::stop_token stopToken) {
    auto allowance = UnlockAllowance::once();
    remove(kind, id, std::move(stopToken), allowance);
}

void KeychainCredentialStore::remove(SecretKind kind, const RepositoryID& id,
                                     std::stop_token stopToken, UnlockAllowance& allowance) {
    const Call call(*this, "delete", std::move(stopToken));
    const auto turn = call.takeWriteTurn(service(kind), id.description());
    const auto found = call.find(attributes(service(kind), id.description()), SECRET_SEARCH_ALL);
    if (!found->items) {
        return;
    }
    call.unlock(found, allowance);
    call.run([found, turn]() {
        for (GList* entry = found->items.get(); entry != nullptr; entry = entry->next) {
            GError* error = nullptr;
            secret_item_delete_sync(SECRET_ITEM(entry->data), nullptr, &error);
            if (error != nullptr) {
                throw failure("delete", error);
            }
        }
        return true;
    });
}

void KeychainCredentialStore::deleteAllSecrets(const RepositoryID& id, std::stop_token stopToken) {
    // One removal, one prompt at most, whatever the number of kinds.
    auto allowance = UnlockAllowance::once();
    for (const auto kind : allCases<SecretKind>()) {
        remove(kind, id, stopToken, allowance);
    }
}

} // namespace stowlark
