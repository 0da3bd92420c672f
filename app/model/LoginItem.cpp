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
// comment is the Comment the program has always written, which a copy of the launcher entry
// does not carry.
constexpr std::string_view comment = "Keeps your backups running on schedule";

// Entry is an autostart entry's lines, with what the program reads of its main group.
struct Entry {
    std::vector<std::string> lines;
    std::optional<std::size_t> execLine;
    std::string exec;
    std::vector<std::string> hidden;
    std::vector<std::string> enabled;
    std::vector<std::string> marks;
    std::vector<std::string> comments;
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
        } else if (key == LoginItem::ownKey) {
            entry.marks.push_back(value);
        } else if (key == "Comment") {
            entry.comments.push_back(value);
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

// isMarked: the entry carries the key the program writes into its entries.
bool isMarked(const Entry& entry) {
    return !entry.marks.empty() && std::ranges::all_of(entry.marks, isTrue);
}

// hasEarlierShape: the entry reads as the program wrote it before it marked its entries, and
// names a program for which the settings remember it was written.
bool hasEarlierShape(const Entry& entry, const std::filesystem::path& named,
                     const std::vector<std::string>& writtenFor) {
    return entry.marks.empty() && entry.comments.size() == 1 && entry.comments[0] == comment &&
           std::ranges::find(writtenFor, named.lexically_normal().string()) != writtenFor.end();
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

// judged is what the read entry is to `program`.
LoginItem::Standing judged(const Entry& entry, const std::filesystem::path& program,
                           const std::vector<std::string>& writtenFor) {
    using Standing = LoginItem::Standing;
    if (isTurnedOff(entry)) {
        return Standing::turnedOff;
    }
    if (!hasOnlyPlainSwitches(entry) || entry.groupCount != 1 || entry.execCount != 1 ||
        entry.hasTryExec) {
        return Standing::usersOwn;
    }
    const auto arguments = desktopExecArguments(entry.exec);
    if (!arguments || arguments->empty() || arguments->size() > 2 ||
        (arguments->size() == 2 && (*arguments)[1] != LoginItem::loginArgument)) {
        return Standing::usersOwn;
    }
    const std::filesystem::path named = (*arguments)[0];
    if (!named.is_absolute() || named.filename() != program.filename()) {
        return Standing::usersOwn;
    }
    // An entry of ours has carried the login argument ever since it carried the mark: one
    // without it is one the user changed on purpose. An unmarked entry is ours only in the
    // earlier shape and when the settings remember writing it; a copy of the launcher entry
    // made in the desktop's settings is the user's.
    if (isMarked(entry) ? arguments->size() != 2 : !hasEarlierShape(entry, named, writtenFor)) {
        return Standing::usersOwn;
    }
    if (samePrograms(named, program)) {
        return arguments->size() == 2 ? Standing::current : Standing::withoutLoginArgument;
    }
    // Only a program known to be gone makes the entry stale: one that cannot be looked at is
    // left to whoever can.
    std::error_code error;
    if (std::filesystem::symlink_status(named, error).type() ==
        std::filesystem::file_type::not_found) {
        return Standing::stale;
    }
    return Standing::otherInstallation;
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
                       "Comment={}\n"
                       "Exec={}\n"
                       "{}=true\n"
                       "Icon={}\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n",
                       comment, execValue(program_.string()), ownKey, applicationID);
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

// Found is the entry as one read found it: what it is to the running program, and its lines.
struct LoginItem::Found {
    LoginItem::Standing standing = LoginItem::Standing::missing;
    Entry entry;
};

LoginItem::Found LoginItem::find(const std::vector<std::string>& writtenFor) const {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(entryPath(), error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    // A link leads to a file the user keeps elsewhere: writing it over would cut the link.
    if (error || status.type() != std::filesystem::file_type::regular) {
        return {Standing::usersOwn, {}};
    }
    Found found;
    try {
        found.entry = parsedEntry(readWholeFile(entryPath(), longestEntry, Links::refuse));
    } catch (const std::exception&) {
        return {Standing::usersOwn, {}};
    }
    found.standing = judged(found.entry, program_, writtenFor);
    return found;
}

LoginItem::Standing LoginItem::standing(const std::vector<std::string>& writtenFor) const {
    return find(writtenFor).standing;
}

void LoginItem::update(const std::vector<std::string>& writtenFor) const {
    const auto program = checkedProgram(program_);
    // The entry is judged and rewritten from the one read, whatever changes it meanwhile.
    auto [found, entry] = find(writtenFor);
    if (found != Standing::withoutLoginArgument && found != Standing::stale) {
        return;
    }
    const auto path = entryPath();
    const auto execLine = *entry.execLine;
    auto& line = entry.lines.at(execLine);
    const std::string end = !line.empty() && line.back() == '\r' ? "\r" : "";
    line = "Exec=" + execValue(program) + end;
    // Marked, the entry stays this program's without the settings' memory.
    if (!isMarked(entry)) {
        entry.lines.insert(entry.lines.begin() + static_cast<std::ptrdiff_t>(execLine) + 1,
                           std::string(ownKey) + "=true" + end);
    }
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
