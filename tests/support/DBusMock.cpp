/*
 * Runs a python-dbusmock process on the tier's session bus and drives it over D-Bus for tests. The
 * constructor spawns the interpreter with startQuietly, then blocks in waitForBusName until the
 * bus name is owned. addProperty, setProperty and emitSignal each go through call, which opens a
 * fresh connection and invokes one of the mock's methods synchronously. stop, also run by the
 * destructor, sends SIGTERM, reaps the child and waits until the name has left the bus. A process_
 * of -1 means no running mock, so stop returns at once when called again.
 */
#include "tests/support/DBusMock.hpp"

#include "platform/dbus/BusConnection.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared so that posix_spawnp hands the child this process's environment,
// DBUS_SESSION_BUS_ADDRESS included.
extern char** environ;

namespace stowlark::test {

namespace {

using namespace std::chrono_literals;

// The generous limit covers python's start on a loaded machine.
constexpr auto startLimit = 60s;

// Asks the bus daemon through NameHasOwner. A call that gets no reply counts as unowned, so
// waiting for a name to appear keeps polling, and waiting for it to leave ends.
bool nameHasOwner(GDBusConnection* connection, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) {
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

} // namespace

// Polls every 20 ms on one connection until the name's ownership matches owned. The deadline is
// checked only after a mismatched poll, so a name already in the wanted state returns without
// sleeping. With the 60 s limit this is roughly 3000 polls before the throw.
void waitForBusName(const std::string& name, bool owned) {
    const BusConnection bus(DBusMock::sessionBusAddress());
    if (bus.get() == nullptr) {
        throw std::runtime_error("cannot connect to the session bus");
    }
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (nameHasOwner(bus.get(), name) != owned) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error(name + (owned ? " did not appear" : " stayed") +
                                     " on the session bus");
        }
        std::this_thread::sleep_for(20ms);
    }
}

namespace {

// Maps the uint32 alternative to a D-Bus "u" and the string alternative to an "s". The new
// floating reference is taken over by the g_variant_new or builder it is passed into.
GVariant* variant(const DBusMock::Value& value) {
    if (const auto* number = std::get_if<std::uint32_t>(&value)) {
        return g_variant_new_uint32(*number);
    }
    return g_variant_new_string(std::get<std::string>(value).c_str());
}

// Passes a null reply type, so a reply of any shape is accepted, and then drops the reply. A
// failure throws with the GError's text, or with "no reply" when none was set.
void call(const std::string& busName, const std::string& path, const char* interface,
          const char* method, GVariant* parameters) {
    const BusConnection bus(DBusMock::sessionBusAddress());
    if (bus.get() == nullptr) {
        throw std::runtime_error("cannot connect to the session bus");
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), busName.c_str(), path.c_str(),
                                                  interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        // The message is copied before g_clear_error frees the GError it points into.
        const std::string message = error != nullptr ? error->message : "no reply";
        g_clear_error(&error);
        throw std::runtime_error(std::string("dbusmock: ") + method + " failed: " + message);
    }
    g_variant_unref(reply);
}

} // namespace

// The pipe is O_CLOEXEC, so the child keeps only the read end that is dup2'd onto its stdin. Both
// ends are closed in the parent before any throw. Closing the write end after the input gives the
// child end-of-file.
pid_t startQuietly(std::vector<std::string> arguments, const std::string& input) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // argv points into the strings of arguments. arguments is taken by value and lives until the
    // spawn is done, so these pointers stay valid.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t process = -1;
    const int failed = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    if (failed == 0 && !input.empty()) {
        (void)!::write(pipeEnds[1], input.data(), input.size());
    }
    ::close(pipeEnds[1]);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    return process;
}

DBusMock::DBusMock(const std::string& templateName, const std::string& busName,
                   const std::string& parameters)
    : busName_(busName) {
    // Debian's interpreter, where python3-dbusmock is installed, whatever python3 is first on
    // the search path.
    std::vector<std::string> arguments{"/usr/bin/python3", "-m",         "dbusmock",
                                       "--session",        "--template", templateName};
    // "--parameters" is added only for a non-empty JSON text, so the template then runs with its
    // defaults.
    if (!parameters.empty()) {
        arguments.insert(arguments.end(), {"--parameters", parameters});
    }
    process_ = startQuietly(std::move(arguments));
    waitForBusName(busName_, true);
}

// stop can throw from waitForBusName when the name outlasts the limit. The destructor swallows
// that, since an exception must not leave a destructor.
DBusMock::~DBusMock() {
    try {
        stop();
    } catch (...) {
    }
}

std::string DBusMock::sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) {
        throw std::runtime_error("no session bus: run the test under tests/tiers/dbus.sh");
    }
    return address;
}

// Uses the mock's own org.freedesktop.DBus.Mock.AddProperty rather than Properties.Set, so no
// change signal is sent.
void DBusMock::addProperty(const std::string& path, const std::string& interface,
                           const std::string& name, const Value& value) {
    call(busName_, path, "org.freedesktop.DBus.Mock", "AddProperty",
         g_variant_new("(ssv)", interface.c_str(), name.c_str(), variant(value)));
}

void DBusMock::setProperty(const std::string& path, const std::string& interface,
                           const std::string& name, const Value& value) {
    call(busName_, path, "org.freedesktop.DBus.Properties", "Set",
         g_variant_new("(ssv)", interface.c_str(), name.c_str(), variant(value)));
}

// Each argument is boxed as a variant into an "av" array. The mock is given the signature text to
// know the D-Bus types to send, for example "us" for the arguments {7u, "up"}.
void DBusMock::emitSignal(const std::string& path, const std::string& interface,
                          const std::string& name, const std::string& signature,
                          const std::vector<Value>& arguments) {
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("av"));
    for (const auto& argument : arguments) {
        g_variant_builder_add(&values, "v", variant(argument));
    }
    call(busName_, path, "org.freedesktop.DBus.Mock", "EmitSignal",
         g_variant_new("(sssav)", interface.c_str(), name.c_str(), signature.c_str(), &values));
}

// waitpid is retried only on EINTR. process_ is reset before the bus wait, so if that wait throws,
// a later stop returns at once.
void DBusMock::stop() {
    if (process_ < 0) {
        return;
    }
    ::kill(process_, SIGTERM);
    int status = 0;
    while (::waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
    process_ = -1;
    waitForBusName(busName_, false);
}

} // namespace stowlark::test
