#include "app/model/LoginItem.hpp"

#include "app/model/ApplicationID.hpp"
#include "app/model/DesktopExec.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/ProgramTree.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace stowlark {

namespace {

constexpr std::string_view group = "[Desktop Entry]";
constexpr std::uintmax_t longestEntry = 64 * 1024;

// Entry is an autostart entry's lines, with what the program reads of its main group.
struct Entry {
    std::vector<std::string> lines;
    std::optional<std::size_t> execLine;
    std::string exec;
    std::vector<std::string> hidden;
    std::vector<std::string> enabled;
    int execCount = 0;
    int groupCount = 0;
    bool hasTryExec = false;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

Entry parsedEntry(const std::string& text) {
    Entry entry;
    std::size_t at = 0;
    while (true) {
        const auto end = text.find('\n', at);
        entry.lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    bool inGroup = false;
    for (std::size_t index = 0; index < entry.lines.size(); ++index) {
        const auto line = trimmed(entry.lines[index]);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inGroup = line == group;
            entry.groupCount += inGroup ? 1 : 0;
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        const auto key = trimmed(line.substr(0, equals));
        const auto value = std::string(trimmed(line.substr(equals + 1)));
        if (key == "Exec") {
            ++entry.execCount;
            entry.execLine = index;
            entry.exec = value;
        } else if (key == "TryExec") {
            entry.hasTryExec = true;
        } else if (key == "Hidden") {
            entry.hidden.push_back(value);
        } else if (key == "X-GNOME-Autostart-enabled") {
            entry.enabled.push_back(value);
        }
    }
    return entry;
}

bool isTrue(const std::string& value) {
    return value == "true" || value == "1";
}
bool isFalse(const std::string& value) {
    return value == "false" || value == "0";
}

// isTurnedOff: any of the keys by which desktops turn an entry off says off, whatever else
// the entry says.
bool isTurnedOff(const Entry& entry) {
    return std::ranges::any_of(entry.hidden, isTrue) || std::ranges::any_of(entry.enabled, isFalse);
}

// hasOnlyPlainSwitches: each switch reads as true or false, so that what a desktop makes of
// the entry is known.
bool hasOnlyPlainSwitches(const Entry& entry) {
    const auto plain = [](const std::string& value) { return isTrue(value) || isFalse(value); };
    return std::ranges::all_of(entry.hidden, plain) && std::ranges::all_of(entry.enabled, plain);
}

bool samePrograms(const std::filesystem::path& one, const std::filesystem::path& other) {
    if (one.lexically_normal() == other.lexically_normal()) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

// execValue is the Exec value that starts the program at login; the argument needs no quotes.
std::string execValue(const std::string& program) {
    return desktopExecValue({program}) + " " + std::string(LoginItem::loginArgument);
}

std::string checkedProgram(const std::filesystem::path& program) {
    auto text = program.string();
    // A line break would end the Exec key early and start a key of the program path's making.
    if (text.empty() || text.find_first_of("\n\r") != std::string::npos) {
        throw std::runtime_error("The program's location cannot be written to a login entry.");
    }
    return text;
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
                       execValue(program_.string()), applicationID);
}

bool LoginItem::exists() const {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(entryPath(), error);
    // An entry that cannot be looked at is not known to be missing: it is left alone.
    return status.type() != std::filesystem::file_type::not_found;
}

void LoginItem::registerItem() const {
    checkedProgram(program_);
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

LoginItem::Standing LoginItem::standing() const {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(entryPath(), error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return Standing::missing;
    }
    // A link leads to a file the user keeps elsewhere: writing it over would cut the link.
    if (error || status.type() != std::filesystem::file_type::regular) {
        return Standing::usersOwn;
    }
    std::string text;
    try {
        text = readWholeFile(entryPath(), longestEntry, Links::refuse);
    } catch (const std::exception&) {
        return Standing::usersOwn;
    }
    const auto entry = parsedEntry(text);
    if (isTurnedOff(entry)) {
        return Standing::turnedOff;
    }
    if (!hasOnlyPlainSwitches(entry) || entry.groupCount != 1 || entry.execCount != 1 ||
        entry.hasTryExec) {
        return Standing::usersOwn;
    }
    const auto arguments = desktopExecArguments(entry.exec);
    if (!arguments || arguments->empty() || arguments->size() > 2 ||
        (arguments->size() == 2 && (*arguments)[1] != loginArgument)) {
        return Standing::usersOwn;
    }
    const std::filesystem::path named = (*arguments)[0];
    if (!named.is_absolute() || named.filename() != program_.filename()) {
        return Standing::usersOwn;
    }
    if (samePrograms(named, program_)) {
        return arguments->size() == 2 ? Standing::current : Standing::withoutLoginArgument;
    }
    // Only a program known to be gone makes the entry stale: one that cannot be looked at is
    // left to whoever can.
    if (std::filesystem::symlink_status(named, error).type() ==
        std::filesystem::file_type::not_found) {
        return Standing::stale;
    }
    return Standing::otherInstallation;
}

void LoginItem::update() const {
    const auto program = checkedProgram(program_);
    const auto found = standing();
    if (found != Standing::withoutLoginArgument && found != Standing::stale) {
        return;
    }
    const auto path = entryPath();
    auto entry = parsedEntry(readWholeFile(path, longestEntry, Links::refuse));
    auto& line = entry.lines.at(*entry.execLine);
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    line = "Exec=" + execValue(program) + (carriageReturn ? "\r" : "");
    std::string text;
    for (std::size_t index = 0; index < entry.lines.size(); ++index) {
        text += (index == 0 ? "" : "\n") + entry.lines[index];
    }
    std::error_code error;
    const auto permissions = std::filesystem::status(path, error).permissions();
    const auto mode =
        error ? mode_t(0644) : static_cast<mode_t>(permissions & std::filesystem::perms::mask);
    try {
        writeFileAtomically(path, text, mode);
    } catch (const std::exception& failure) {
        throw std::runtime_error(
            fmt::format("The entry “{}” could not be written: {}.", path.string(), failure.what()));
    }
}

} // namespace stowlark
