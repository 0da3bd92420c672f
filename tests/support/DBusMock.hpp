#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace stowlark::test {

/// DBusMock runs one python-dbusmock template (a stand-in for a system service such as
/// NetworkManager) on the private session bus that the dbus test tier gives the test binary,
/// and stops it when it goes away.
class DBusMock {
public:
    using Value = std::variant<std::uint32_t, std::string>;

    /// DBusMock starts the template, with its parameters as a JSON object when given, and
    /// waits until it owns busName on the session bus.
    DBusMock(const std::string& templateName, const std::string& busName,
             const std::string& parameters = {});
    ~DBusMock();
    DBusMock(const DBusMock&) = delete;
    DBusMock& operator=(const DBusMock&) = delete;

    /// sessionBusAddress is the address of the tier's private bus.
    static std::string sessionBusAddress();

    /// addProperty gives an object of the mock a property it does not have yet, silently.
    void addProperty(const std::string& path, const std::string& interface, const std::string& name,
                     const Value& value);

    /// setProperty changes a property, and the mock announces the change with
    /// PropertiesChanged as the real service does.
    void setProperty(const std::string& path, const std::string& interface, const std::string& name,
                     const Value& value);

    /// emitSignal has the mock send a signal from one of its objects, as the real service
    /// would; the signature gives the D-Bus types of the arguments.
    void emitSignal(const std::string& path, const std::string& interface, const std::string& name,
                    const std::string& signature, const std::vector<Value>& arguments);

    /// stop ends the mock and waits until its name has left the bus.
    void stop();

private:
    std::string busName_;
    pid_t process_ = -1;
};

/// startQuietly starts a program, found on the search path, with its standard output dropped,
/// writes input to its standard input and closes it; it is the program's process.
pid_t startQuietly(std::vector<std::string> arguments, const std::string& input = {});

/// waitForBusName waits until name has an owner on the session bus (or, with owned false, until
/// it has none), throwing after a generous limit.
void waitForBusName(const std::string& name, bool owned);

} // namespace stowlark::test
