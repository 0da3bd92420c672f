#include "app/model/LoginItem.hpp"

#include "app/model/ApplicationID.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/ProgramTree.hpp"

#include <fmt/format.h>
#include <stdexcept>
#include <system_error>

namespace stowlark {

namespace {

// execArgument quotes the program for the Exec key: inside double quotes, '"', '`', '$' and
// '\' take a backslash; '%' is doubled as a field code would otherwise start; and every
// backslash is doubled once more because the key is itself an escaped string.
std::string execArgument(const std::string& program) {
    std::string quoted = "\"";
    for (const char c : program) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

LoginItem::LoginItem(std::filesystem::path autostartFolder, std::filesystem::path program)
    : autostartFolder_(std::move(autostartFolder)), program_(std::move(program)) {}

LoginItem LoginItem::current(const Environment& environment) {
    std::filesystem::path config;
    if (const auto xdg = nonEmptyVariable(environment, "XDG_CONFIG_HOME");
        xdg && std::filesystem::path(*xdg).is_absolute()) {
        config = *xdg;
    } else {
        config =
            std::filesystem::path(nonEmptyVariable(environment, "HOME").value_or("/")) / ".config";
    }
    return LoginItem(config / "autostart", ProgramTree::current().program());
}

std::filesystem::path LoginItem::entryPath() const {
    return autostartFolder_ / (std::string(applicationID) + ".desktop");
}

std::string LoginItem::entryText() const {
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Stowlark\n"
                       "Comment=Keeps your backups running on schedule\n"
                       "Exec={}\n"
                       "Icon={}\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n",
                       execArgument(program_.string()), applicationID);
}

bool LoginItem::exists() const {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(entryPath(), error);
    // An entry that cannot be looked at is not known to be missing: it is left alone.
    return status.type() != std::filesystem::file_type::not_found;
}

void LoginItem::registerItem() const {
    const auto program = program_.string();
    // A line break would end the Exec key early and start a key of the program path's making.
    if (program.empty() || program.find_first_of("\n\r") != std::string::npos) {
        throw std::runtime_error("The program's location cannot be written to a login entry.");
    }
    std::error_code error;
    std::filesystem::create_directories(autostartFolder_, error);
    if (error) {
        throw std::runtime_error(fmt::format("The folder “{}” could not be created: {}.",
                                             autostartFolder_.string(), error.message()));
    }
    if (exists()) {
        return;
    }
    writeFileAtomically(entryPath(), entryText(), 0644);
}

} // namespace stowlark
