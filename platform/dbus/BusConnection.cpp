/*
 * Opens a private D-Bus connection to the given address, or first looks up the system bus's
 * address when the address is empty, and closes and releases it on destruction. Any failure leaves
 * connection_ null and is not reported.
 */
#include "platform/dbus/BusConnection.hpp"

namespace stowlark {

BusConnection::BusConnection(const std::string& address) {
    GError* error = nullptr;
    gchar* resolved = address.empty()
                          ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
                          : g_strdup(address.c_str());
    // Errors are dropped here and below, so a null pointer is the only sign of failure.
    g_clear_error(&error);
    if (resolved == nullptr) {
        return;
    }
    connection_ = g_dbus_connection_new_for_address_sync(
        resolved,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    g_free(resolved);
}

BusConnection::~BusConnection() {
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
}

} // namespace stowlark
