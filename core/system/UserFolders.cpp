/*
 * Resolves the user's standard folders from environment variables first, then from the password
 * database or fixed fallbacks. home feeds every other folder except temporary, so a missing $HOME
 * falls back to the account's home and then to "/". desktop also parses the user-dirs.dirs file
 * line by line, with the last valid XDG_DESKTOP_DIR line winning.
 */
#include "core/system/UserFolders.hpp"

#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// The XDG base-directory rules count a relative path in these variables as invalid.
std::optional<fs::path> absoluteVariable(const Environment& environment, const std::string& name) {
    auto value = nonEmptyVariable(environment, name);
    // A relative value such as "cache" counts as unset, so the folder falls back to its place
    // under home.
    if (!value || !fs::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return fs::path(*value);
}

// Uses the real user identifier, whereas RemovableMedia looks the name up by the effective one. An
// entry with no home or an empty home counts as not found.
std::optional<fs::path> accountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return fs::path(result->pw_dir);
}

// readDesktopLine reads one XDG_DESKTOP_DIR="…" line as xdg-user-dirs-update writes it: the
// value is "$HOME" followed by a relative part, or an absolute path, with backslash escapes.
std::optional<fs::path> readDesktopLine(std::string_view line, const fs::path& home) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR";
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skipBlanks();
    // A longer key such as "XDG_DESKTOP_DIRS" passes this prefix test but is rejected below,
    // because '=' must follow the key after any blanks.
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line.remove_prefix(key.size());
    skipBlanks();
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash takes the next character literally, so \" does not close the value. A
        // backslash at the very end is kept as it is, and the missing closing quote then rejects
        // the line.
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    // An unclosed value rejects the line; text after the closing quote is ignored.
    if (!closed) {
        return std::nullopt;
    }
    constexpr std::string_view homePrefix = "$HOME";
    if (value.starts_with(homePrefix)) {
        const std::string_view rest = std::string_view(value).substr(homePrefix.size());
        // "$HOMEX" is refused, while "$HOME" and "$HOME/" both give home itself. "$HOME//Bureau"
        // strips every leading slash of the rest, giving home/"Bureau".
        if (!rest.empty() && rest.front() != '/') {
            return std::nullopt;
        }
        const auto relative = rest.find_first_not_of('/');
        return relative == std::string_view::npos ? home : home / rest.substr(relative);
    }
    if (value.starts_with('/')) {
        return fs::path(value);
    }
    // Any other value, such as a relative path, leaves the line unused.
    return std::nullopt;
}

} // namespace

fs::path UserFolders::home(const Environment& environment) {
    if (auto value = nonEmptyVariable(environment, "HOME")) {
        return fs::path(*value);
    }
    return accountHome().value_or(fs::path("/"));
}

fs::path UserFolders::applicationSupport(const Environment& environment) {
    return absoluteVariable(environment, "XDG_DATA_HOME")
        .value_or(home(environment) / ".local" / "share");
}

fs::path UserFolders::caches(const Environment& environment) {
    return absoluteVariable(environment, "XDG_CACHE_HOME").value_or(home(environment) / ".cache");
}

fs::path UserFolders::desktop(const Environment& environment) {
    const auto homeFolder = home(environment);
    const auto configuration =
        absoluteVariable(environment, "XDG_CONFIG_HOME").value_or(homeFolder / ".config");
    std::optional<fs::path> desktop;
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the
    // default Desktop folder under home is used.
    std::ifstream file(configuration / "user-dirs.dirs");
    // Later lines win, as when the shell sources the file.
    for (std::string line; std::getline(file, line);) {
        if (auto found = readDesktopLine(line, homeFolder)) {
            desktop = std::move(found);
        }
    }
    return desktop.value_or(homeFolder / "Desktop");
}

fs::path UserFolders::temporary(const Environment& environment) {
    // Unlike the XDG variables, TMPDIR is used even when it is relative.
    return fs::path(nonEmptyVariable(environment, "TMPDIR").value_or("/tmp"));
}

} // namespace stowlark
