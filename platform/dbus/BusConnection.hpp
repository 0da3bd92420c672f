#pragma once

#include <gio/gio.h>

#include <string>

namespace stowlark {

/// BusConnection is a private connection to a D-Bus message bus, closed when it goes away.
/// Being private, closing it never disturbs a connection that others in the process share,
/// and losing the bus never ends the process (GLib's shared connections exit with the bus).
class BusConnection {
public:
    /// BusConnection connects to the bus at `address`, or to the system bus when it is empty;
    /// get() is null when that fails.
    explicit BusConnection(const std::string& address);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    GDBusConnection* get() const { return connection_; }

private:
    GDBusConnection* connection_ = nullptr;
};

} // namespace stowlark
