#include "platform/network/SystemNetworkState.hpp"

#include "platform/dbus/BusConnection.hpp"
#include "platform/network/KernelRoutes.hpp"
#include "platform/network/NetworkManagerPath.hpp"

#include <functional>
#include <glib-unix.h>
#include <pthread.h>
#include <thread>

namespace stowlark {

namespace {

constexpr const char* networkManagerName = "org.freedesktop.NetworkManager";
constexpr const char* networkManagerPath = "/org/freedesktop/NetworkManager";

std::optional<std::uint32_t> cachedNumber(GDBusProxy* proxy, const char* name) {
    GVariant* value = g_dbus_proxy_get_cached_property(proxy, name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> number;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        number = g_variant_get_uint32(value);
    }
    g_variant_unref(value);
    return number;
}

// networkManagerReport is what the proxy holds of NetworkManager; none while no
// NetworkManager owns its name or before its properties have arrived.
std::optional<NetworkManagerReport> networkManagerReport(GDBusProxy* proxy) {
    if (proxy == nullptr) {
        return std::nullopt;
    }
    gchar* owner = g_dbus_proxy_get_name_owner(proxy);
    if (owner == nullptr) {
        return std::nullopt;
    }
    g_free(owner);
    NetworkManagerReport report{cachedNumber(proxy, "State"), cachedNumber(proxy, "Connectivity"),
                                cachedNumber(proxy, "Metered")};
    if (!report.state) {
        return std::nullopt;
    }
    return report;
}

} // namespace

/// Monitor runs a GLib main loop on its own thread: the one place where NetworkManager's
/// signals and the kernel's route events are handled and the path is published.
class SystemNetworkState::Monitor {
public:
    Monitor(std::string busAddress, std::function<void(const NetworkPath&)> publish)
        : busAddress_(std::move(busAddress)), publish_(std::move(publish)),
          context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        thread_ = std::thread([this] { run(); });
    }

    ~Monitor() {
        // Quitting from a source of the loop's own context cannot race the loop's start.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

private:
    void run() {
        pthread_setname_np(pthread_self(), "network-monitor");
        g_main_context_push_thread_default(context_);
        {
            GSource* routeSource = watchRoutes();
            const BusConnection bus(busAddress_);
            proxy_ = watchNetworkManager(bus.get());
            kernelHasDefaultRoute_ = KernelRoutes::hasUsableDefaultRoute();
            publishCurrentPath();

            g_main_loop_run(loop_);

            if (proxy_ != nullptr) {
                g_signal_handlers_disconnect_by_data(proxy_, this);
                g_object_unref(proxy_);
                proxy_ = nullptr;
            }
            if (routeSource != nullptr) {
                g_source_destroy(routeSource);
                g_source_unref(routeSource);
            }
        }
        g_main_context_pop_thread_default(context_);
    }

    GSource* watchRoutes() {
        if (routeEvents_.fileDescriptor() < 0) {
            return nullptr;
        }
        GSource* source = g_unix_fd_source_new(routeEvents_.fileDescriptor(), G_IO_IN);
        const GUnixFDSourceFunc routesChanged = [](gint, GIOCondition, gpointer data) {
            auto& self = *static_cast<Monitor*>(data);
            self.routeEvents_.drain();
            self.kernelHasDefaultRoute_ = KernelRoutes::hasUsableDefaultRoute();
            self.publishCurrentPath();
            return gboolean{G_SOURCE_CONTINUE};
        };
        g_source_set_callback(source, G_SOURCE_FUNC(routesChanged), this, nullptr);
        g_source_attach(source, context_);
        return source;
    }

    // The proxy follows NetworkManager's name: it reloads the properties when a
    // NetworkManager appears, drops them when it goes, and keeps them current from its
    // PropertiesChanged signals. NetworkManager is never started for the question.
    GDBusProxy* watchNetworkManager(GDBusConnection* connection) {
        if (connection == nullptr) {
            return nullptr;
        }
        GError* error = nullptr;
        GDBusProxy* proxy = g_dbus_proxy_new_sync(
            connection,
            static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                                         G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
            nullptr, networkManagerName, networkManagerPath, networkManagerName, nullptr, &error);
        g_clear_error(&error);
        if (proxy == nullptr) {
            return nullptr;
        }
        const auto propertiesChanged = +[](GDBusProxy*, GVariant*, GStrv, gpointer data) {
            static_cast<Monitor*>(data)->publishCurrentPath();
        };
        const auto ownerChanged = +[](GObject*, GParamSpec*, gpointer data) {
            static_cast<Monitor*>(data)->publishCurrentPath();
        };
        g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(propertiesChanged), this);
        g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(ownerChanged), this);
        return proxy;
    }

    void publishCurrentPath() {
        if (const auto report = networkManagerReport(proxy_)) {
            publish_(networkPathFromNetworkManager(*report));
            return;
        }
        // Without NetworkManager a default route is the sign of a usable path; a kernel that
        // cannot be asked leaves the path usable rather than stopping every backup.
        publish_(NetworkPath{kernelHasDefaultRoute_.value_or(true), false, false});
    }

    const std::string busAddress_;
    const std::function<void(const NetworkPath&)> publish_;
    GMainContext* const context_;
    GMainLoop* const loop_;
    RouteEvents routeEvents_;
    std::thread thread_;
    // Used on the monitor thread only.
    GDBusProxy* proxy_ = nullptr;
    std::optional<bool> kernelHasDefaultRoute_;
};

SystemNetworkState::SystemNetworkState(std::string busAddress) : state_(NetworkPath{}) {
    monitor_ = std::make_unique<Monitor>(std::move(busAddress), [this](const NetworkPath& path) {
        state_.withLock([&](NetworkPath& state) { state = path; });
    });
}

SystemNetworkState::~SystemNetworkState() = default;

bool SystemNetworkState::isReachable() const {
    return state_.withLock([](const NetworkPath& path) { return path.isReachable; });
}

bool SystemNetworkState::isExpensive() const {
    return state_.withLock([](const NetworkPath& path) { return path.isExpensive; });
}

bool SystemNetworkState::isConstrained() const {
    return state_.withLock([](const NetworkPath& path) { return path.isConstrained; });
}

} // namespace stowlark
