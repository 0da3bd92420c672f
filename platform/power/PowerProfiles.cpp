/*
 * Reads the power-profiles daemon's ActiveProfile property over a private D-Bus connection. It
 * tries each known service name and object path in order and returns the first string it gets
 * back. A service that is absent or not running (it is never started for the question), that takes
 * longer than two seconds, or that answers with something other than a string gives nothing, and
 * the next service is tried.
 */
#include "platform/power/PowerProfiles.hpp"

#include "platform/dbus/BusConnection.hpp"

namespace stowlark {

namespace {

struct Service {
    const char* name;
    const char* path;
};

// The daemon's names since version 0.20, then the older ones that Debian 12's 0.12 uses
// (and later versions still offer).
constexpr Service services[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};

constexpr int callTimeoutMilliseconds = 2000;

std::optional<std::string> activeProfile(GDBusConnection* connection, const Service& service) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, service.name, service.path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", service.name, "ActiveProfile"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMilliseconds, nullptr, &error);
    g_clear_error(&error);
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    // The call has already checked the "(v)" reply type, so the inner variant is always present.
    // It is a new reference and is released below.
    g_variant_get(reply, "(v)", &value);
    std::optional<std::string> profile;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        profile = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return profile;
}

} // namespace

std::optional<std::string> activePowerProfile(const std::string& busAddress) {
    const BusConnection connection(busAddress);
    if (connection.get() == nullptr) {
        return std::nullopt;
    }
    for (const auto& service : services) {
        if (auto profile = activeProfile(connection.get(), service)) {
            return profile;
        }
    }
    return std::nullopt;
}

} // namespace stowlark
