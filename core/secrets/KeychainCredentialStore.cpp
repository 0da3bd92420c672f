#include "core/secrets/KeychainCredentialStore.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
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

ItemList copyOf(const GList* items) {
    return ItemList(g_list_copy_deep(
        const_cast<GList*>(items),
        [](gconstpointer item, gpointer) -> gpointer {
            return g_object_ref(const_cast<gpointer>(item));
        },
        nullptr));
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

// CallState is what a keyring call and its caller share: it outlives whichever of them
// leaves first.
template <typename Result> struct CallState {
    std::mutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    std::optional<Result> result;
    std::exception_ptr failure;
    std::unique_ptr<GCancellable, ObjectUnref> cancellable{g_cancellable_new()};
};

// withDeadline runs one libsecret call on a thread of its own and waits for it until limit
// passes or stop is requested. libsecret cannot be trusted to end a call: after gnome-keyring
// aborted on a cancelled unlock prompt, secret_service_unlock_sync never returned, whatever
// the cancellable. A call past its deadline is cancelled and left to its thread, and the caller
// gets KeychainError::notAnswering (or StowlarkError::canceled when stopped).
template <typename Function>
auto withDeadline(const char* operation, std::chrono::milliseconds limit, std::stop_token stop,
                  Function call) {
    using Result = std::invoke_result_t<Function, GCancellable*>;
    auto state = std::make_shared<CallState<Result>>();
    std::thread([state, call = std::move(call)]() mutable {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result.emplace(call(state->cancellable.get()));
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->failure = failure;
        state->done = true;
        state->finished.notify_all();
    }).detach();

    std::unique_lock lock(state->mutex);
    if (!state->finished.wait_for(lock, stop, limit, [&] { return state->done; })) {
        lock.unlock();
        g_cancellable_cancel(state->cancellable.get());
        if (stop.stop_requested()) {
            throw StowlarkError::canceled();
        }
        throw KeychainError::notAnswering(operation, limit);
    }
    if (state->failure) {
        std::rethrow_exception(state->failure);
    }
    return std::move(*state->result);
}

} // namespace

// Call runs the store's libsecret calls, each with the deadline its kind needs.
class KeychainCredentialStore::Call {
public:
    Call(const KeychainCredentialStore& store, const char* operation, std::stop_token stop)
        : store_(store), operation_(operation), stop_(std::move(stop)) {}

    // find lists the items with the attributes, locked or not, without asking anyone to
    // unlock them; all of them with SECRET_SEARCH_ALL, else the first.
    ItemList find(Attributes query, SecretSearchFlags flags) const {
        return withDeadline(operation_, store_.callTimeout_, stop_,
                            [operation = operation_, query, flags](GCancellable* cancellable) {
                                GError* error = nullptr;
                                ItemList items(secret_service_search_sync(
                                    nullptr, &itemSchema, query.get(), flags, cancellable, &error));
                                if (error != nullptr) {
                                    throw failure(operation, error);
                                }
                                return items;
                            });
    }

    // unlock asks the desktop to unlock the locked ones among the items (a prompt where it can
    // show one); an item that stays locked, for a dismissed prompt or a desktop that cannot
    // ask, is the keyring's refusal, never an absent secret.
    void unlock(const GList* items) const {
        ItemList locked;
        guint count = 0;
        for (const GList* entry = items; entry != nullptr; entry = entry->next) {
            if (secret_item_get_locked(SECRET_ITEM(entry->data))) {
                locked.reset(g_list_prepend(locked.release(), g_object_ref(entry->data)));
                ++count;
            }
        }
        if (!locked) {
            return;
        }
        const auto unlocked = withDeadline(
            operation_, store_.promptTimeout_, stop_,
            [operation = operation_,
             locked = std::shared_ptr<GList>(std::move(locked))](GCancellable* cancellable) {
                GError* error = nullptr;
                GList* objects = nullptr;
                const gint count = secret_service_unlock_sync(nullptr, locked.get(), cancellable,
                                                              &objects, &error);
                g_list_free_full(objects, g_object_unref);
                if (error != nullptr) {
                    throw failure(operation, error);
                }
                return count;
            });
        if (unlocked < static_cast<gint>(count)) {
            throw KeychainError::locked(operation_);
        }
    }

    // run runs a call that the Secret Service answers without asking anyone.
    template <typename Function> auto run(Function function) const {
        return withDeadline(operation_, store_.callTimeout_, stop_, std::move(function));
    }

    // runWithPrompt runs a call that may ask the user to unlock the keyring first.
    template <typename Function> auto runWithPrompt(Function function) const {
        return withDeadline(operation_, store_.promptTimeout_, stop_, std::move(function));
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
    const auto itemService = service(kind);
    const Call call(*this, "read", std::move(stopToken));
    const auto items = call.find(attributes(itemService, id.description()), SECRET_SEARCH_NONE);
    if (!items) {
        return std::nullopt;
    }
    call.unlock(items.get());
    auto value = call.run([item = copyOf(items.get())](GCancellable* cancellable) {
        auto* first = SECRET_ITEM(item.get()->data);
        GError* error = nullptr;
        secret_item_load_secret_sync(first, cancellable, &error);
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
                                        const RepositoryID& id) {
    const auto account = id.description();
    const auto query = attributes(service(kind), account);
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"),
        secret_value_unref);

    // An item found by its attributes is updated in place, wherever it is kept, so that a
    // second write never leaves two.
    const Call update(*this, "update", {});
    const auto found = update.find(query, SECRET_SEARCH_ALL);
    if (found) {
        update.unlock(found.get());
        update.run([items = copyOf(found.get()), value](GCancellable* cancellable) {
            for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
                GError* error = nullptr;
                secret_item_set_secret_sync(SECRET_ITEM(entry->data), value.get(), cancellable,
                                            &error);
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
    Call(*this, "add", {})
        .runWithPrompt([query, value, label = "Stowlark — " + account](GCancellable* cancellable) {
            GError* error = nullptr;
            secret_service_store_sync(nullptr, &itemSchema, query.get(), SECRET_COLLECTION_DEFAULT,
                                      label.c_str(), value.get(), cancellable, &error);
            if (error != nullptr) {
                throw failure("add", error);
            }
            return true;
        });
}

void KeychainCredentialStore::deleteSecret(SecretKind kind, const RepositoryID& id) {
    const Call call(*this, "delete", {});
    const auto items = call.find(attributes(service(kind), id.description()), SECRET_SEARCH_ALL);
    if (!items) {
        return;
    }
    call.unlock(items.get());
    call.run([items = copyOf(items.get())](GCancellable* cancellable) {
        for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
            GError* error = nullptr;
            secret_item_delete_sync(SECRET_ITEM(entry->data), cancellable, &error);
            if (error != nullptr) {
                throw failure("delete", error);
            }
        }
        return true;
    });
}

void KeychainCredentialStore::deleteAllSecrets(const RepositoryID& id) {
    for (const auto kind : allCases<SecretKind>()) {
        deleteSecret(kind, id);
    }
}

} // namespace stowlark
