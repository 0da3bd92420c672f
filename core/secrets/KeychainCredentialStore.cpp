#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/DeadlineCall.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/KeyringTurns.hpp"
#include "core/text/Utf8.hpp"

// The prompt of an unlock is followed through libsecret's call for a prompt's path.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// lockedPaths are the D-Bus paths of the locked ones among the items.
std::vector<std::string> lockedPaths(const GList* items) {
    std::vector<std::string> paths;
    for (const GList* entry = items; entry != nullptr; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data))) {
            paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(entry->data)));
        }
    }
    return paths;
}

// LockedCollection is the collection new items go to, with its path when it is locked.
struct LockedCollection {
    Service service;
    std::string path;
};

LockedCollection lockedDefaultCollection(const char* operation) {
    LockedCollection found{openService(operation), {}};
    GError* error = nullptr;
    const std::unique_ptr<SecretCollection, decltype(&g_object_unref)> collection(
        secret_collection_for_alias_sync(found.service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, nullptr, &error),
        g_object_unref);
    if (error != nullptr) {
        throw failure(operation, error);
    }
    // Without a default collection, libsecret makes one as it stores the item.
    if (collection && secret_collection_get_locked(collection.get())) {
        found.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
    }
    return found;
}

// writeKey is the key of an item's write turn.
std::string writeKey(const std::string& service, const std::string& account) {
    return service + "\n" + account;
}

// daemonOf is the bus name of the keyring daemon that serves the connection, empty when none.
std::string daemonOf(const Service& service) {
    const std::unique_ptr<gchar, decltype(&g_free)> owner(
        g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service.get())), g_free);
    return owner ? std::string(owner.get()) : std::string();
}

// unlockWithPrompt sends one Unlock for the paths and, when the keyring answers with a prompt,
// shows it and waits for its end; shown is set once the window is asked for. It is the count of
// objects unlocked: a dismissed prompt unlocks none and is no error.
std::size_t unlockWithPrompt(const char* operation, const Service& service,
                             const std::vector<std::string>& paths, std::atomic<bool>& shown) {
    std::vector<const gchar*> raw;
    for (const auto& path : paths) {
        raw.push_back(path.c_str());
    }
    raw.push_back(nullptr);
    GError* error = nullptr;
    const std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
        g_dbus_proxy_call_sync(G_DBUS_PROXY(service.get()), "Unlock",
                               g_variant_new("(^ao)", raw.data()), G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, &error),
        g_variant_unref);
    if (error != nullptr) {
        throw failure(operation, error);
    }
    GVariant* unlockedAtOnce = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(reply.get(), "(@ao&o)", &unlockedAtOnce, &prompt);
    std::size_t count = g_variant_n_children(unlockedAtOnce);
    g_variant_unref(unlockedAtOnce);
    if (std::string_view(prompt) == "/") {
        return count;
    }
    shown = true;
    GVariant* result = secret_service_prompt_at_dbus_path_sync(service.get(), prompt, nullptr,
                                                               G_VARIANT_TYPE("ao"), &error);
    if (error != nullptr) {
        throw failure(operation, error);
    }
    if (result != nullptr) {
        count += g_variant_n_children(result);
        g_variant_unref(result);
    }
    return count;
}

} // namespace

// Call runs the store's libsecret calls, each with the deadline its kind needs.
class KeychainCredentialStore::Call {
public:
    Call(const KeychainCredentialStore& store, const char* operation, std::stop_token stop)
        : store_(store), operation_(operation), stop_(std::move(stop)) {}

    // run runs a call that the Secret Service answers without asking anyone; the call holds
    // turn, when given one, until it has ended.
    template <typename Function> auto run(Function function, KeyringTurns::Turn turn = {}) const {
        return callWithDeadline(
            operation_, store_.callTimeout_, stop_, std::move(function), [] {}, std::move(turn));
    }

    // runWithPrompt runs a call that may ask the user to unlock the keyring first; undo
    // takes back what it changed when it succeeds after its caller left. The call holds turn
    // until it and its undo have ended.
    template <typename Function, typename Undo>
    auto runWithPrompt(Function function, Undo undo, KeyringTurns::Turn turn) const {
        return callWithDeadline(operation_, store_.promptTimeout_, stop_, std::move(function),
                                std::move(undo), std::move(turn));
    }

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

    // findUnlocked finds the items as find does and has the locked ones among them unlocked
    // first when allowance still allows a prompt, and uses it up. An item that stays locked
    // after the prompt (dismissed, or a desktop that cannot ask) is the user's no, never an
    // absent secret; without a prompt left it is the keyring's lock. When the keyring's window
    // was already open for another call, that one's answer counts: the items are looked at
    // again once it came.
    FoundItems findUnlocked(const Attributes& query, SecretSearchFlags flags,
                            UnlockAllowance& allowance) const {
        auto found = find(query, flags);
        const auto locked = lockedPaths(found->items.get());
        if (locked.empty()) {
            return found;
        }
        if (!allowance.take()) {
            throw KeychainError::locked(operation_);
        }
        if (!unlock(found->service, locked)) {
            found = find(query, flags);
            if (!lockedPaths(found->items.get()).empty()) {
                throw KeychainError::notUnlocked(operation_);
            }
        }
        return found;
    }

    // unlockDefaultCollection has the collection new items go to unlocked, as findUnlocked has
    // items unlocked, so that storing an item puts up no window of libsecret's own.
    void unlockDefaultCollection(UnlockAllowance& allowance) const {
        const auto locked =
            run([operation = operation_]() { return lockedDefaultCollection(operation); });
        if (locked.path.empty()) {
            return;
        }
        if (!allowance.take()) {
            throw KeychainError::locked(operation_);
        }
        if (!unlock(locked.service, {locked.path}) &&
            !run([operation = operation_]() {
                 return lockedDefaultCollection(operation);
             }).path.empty()) {
            throw KeychainError::notUnlocked(operation_);
        }
    }

    // takeWriteTurn waits until no earlier write of the item is under way, its calls left
    // behind included. A call that the Secret Service finishes after its caller left is taken
    // back by attributes, which would also take whatever a later write stored in between.
    KeyringTurns::Turn takeWriteTurn(const std::string& service, const std::string& account) const {
        auto taken = store_.writes_.take(writeKey(service, account), store_.promptTimeout_, stop_);
        if (!taken) {
            if (stop_.stop_requested()) {
                throw StowlarkError::canceled();
            }
            throw KeychainError::notAnswering(operation_, store_.promptTimeout_);
        }
        return std::move(taken->turn);
    }

private:
    // unlock asks the keyring to unlock the objects, which puts up its window: true when this
    // call asked and all of them were unlocked. While a window that this store had put up is
    // still open, it asks nothing and waits for that one's answer instead, and is false then:
    // gnome-keyring queues a second request and shows it once the first is answered, even for
    // a caller long gone, and 42.1 aborts when a window is dismissed through the Secret
    // Service. So a window whose caller has left stays up, and its answer serves the next.
    bool unlock(const Service& service, const std::vector<std::string>& paths) const {
        // Only a window of the daemon that serves now can still be answered.
        const auto daemon = daemonOf(service);
        auto taken = store_.prompts_.take(daemon, store_.promptTimeout_, stop_);
        if (!taken) {
            if (stop_.stop_requested()) {
                throw StowlarkError::canceled();
            }
            throw KeychainError::promptOpen(operation_);
        }
        if (taken->waited) {
            return false;
        }
        const auto shown = std::make_shared<std::atomic<bool>>(false);
        std::size_t unlocked = 0;
        try {
            unlocked = callWithDeadline(
                operation_, store_.promptTimeout_, stop_,
                [operation = operation_, service, paths, shown]() {
                    return unlockWithPrompt(operation, service, paths, *shown);
                },
                [] {}, std::move(taken->turn));
        } catch (const KeychainError& error) {
            if (error.is<KeychainError::NotAnswering>() && *shown && stillServes(daemon)) {
                throw KeychainError::promptOpen(operation_);
            }
            throw;
        }
        if (unlocked < paths.size()) {
            throw KeychainError::notUnlocked(operation_);
        }
        return true;
    }

    // stillServes tells whether the daemon is still the Secret Service, so that its window
    // may still be waiting; one that has gone took its window with it.
    bool stillServes(const std::string& daemon) const {
        try {
            return run([operation = operation_]() { return daemonOf(openService(operation)); }) ==
                   daemon;
        } catch (const std::exception&) {
            return false;
        }
    }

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

std::size_t KeychainCredentialStore::writesWaiting(SecretKind kind, const RepositoryID& id) const {
    return writes_.waiting(writeKey(service(kind), id.description()));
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
    const auto found =
        call.findUnlocked(attributes(itemService, id.description()), SECRET_SEARCH_NONE, allowance);
    if (!found->items) {
        return std::nullopt;
    }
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
                                        const RepositoryID& id, UnlockAllowance& allowance,
                                        std::stop_token stopToken) {
    const auto account = id.description();
    const auto query = attributes(service(kind), account);
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"),
        secret_value_unref);

    // An item found by its attributes is updated in place, wherever it is kept, so that a
    // second write never leaves two. Until one is found, the write is a save.
    const Call update(*this, "save", stopToken);
    auto turn = update.takeWriteTurn(service(kind), account);
    const auto found = update.findUnlocked(query, SECRET_SEARCH_ALL, allowance);
    if (found->items) {
        update.run(
            [found, value]() {
                for (GList* entry = found->items.get(); entry != nullptr; entry = entry->next) {
                    GError* error = nullptr;
                    secret_item_set_secret_sync(SECRET_ITEM(entry->data), value.get(), nullptr,
                                                &error);
                    if (error != nullptr) {
                        throw failure("update", error);
                    }
                }
                return true;
            },
            std::move(turn));
        return;
    }

    // The Secret Service never synchronises items to other devices, and the default
    // collection is readable only while it is unlocked: it is unlocked first, as items are.
    // libsecret may still ask by itself, when the keyring was locked again in between or has
    // no collection yet. An item stored after the caller left would be a password nobody knows
    // of, perhaps for a destination whose connection was undone: it is removed again. The call
    // holds the item's write turn until it has been, so that no later write of the same item
    // can land in between and be removed with it.
    const Call add(*this, "add", std::move(stopToken));
    add.unlockDefaultCollection(allowance);
    add.runWithPrompt(
        [query, value, label = "Stowlark — " + account]() {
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
        },
        std::move(turn));
}

void KeychainCredentialStore::deleteSecret(SecretKind kind, const RepositoryID& id,
                                           UnlockAllowance& allowance, std::stop_token stopToken) {
    remove(kind, id, std::move(stopToken), allowance);
}

void KeychainCredentialStore::remove(SecretKind kind, const RepositoryID& id,
                                     std::stop_token stopToken, UnlockAllowance& allowance) {
    const Call call(*this, "delete", std::move(stopToken));
    auto turn = call.takeWriteTurn(service(kind), id.description());
    const auto found = call.findUnlocked(attributes(service(kind), id.description()),
                                         SECRET_SEARCH_ALL, allowance);
    if (!found->items) {
        return;
    }
    call.run(
        [found]() {
            for (GList* entry = found->items.get(); entry != nullptr; entry = entry->next) {
                GError* error = nullptr;
                secret_item_delete_sync(SECRET_ITEM(entry->data), nullptr, &error);
                if (error != nullptr) {
                    throw failure("delete", error);
                }
            }
            return true;
        },
        std::move(turn));
}

void KeychainCredentialStore::deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                                               std::stop_token stopToken) {
    // One removal, one prompt at most, whatever the number of kinds.
    for (const auto kind : allCases<SecretKind>()) {
        remove(kind, id, stopToken, allowance);
    }
}

} // namespace stowlark
