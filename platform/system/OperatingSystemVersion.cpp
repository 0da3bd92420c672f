#include "platform/system/OperatingSystemVersion.hpp"

#include "core/configuration/AtomicFile.hpp"

#include <sys/utsname.h>

namespace stowlark {

namespace {

constexpr std::string_view defaultPrettyName = "Linux";

// os-release files are a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t osReleaseLimit = 64 * 1024;

std::optional<std::string> readOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        try {
            return readWholeFile(path, osReleaseLimit);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// unquote reads an os-release value as the shell would: one double- or single-quoted
// string, where inside double quotes a backslash escapes $, ", \ and `.
std::string unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != value.back() ||
        (value.front() != '"' && value.front() != '\'')) {
        return std::string(value);
    }
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') {
        return std::string(value);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() &&
            std::string_view("$\"\\`").find(value[i + 1]) != std::string_view::npos) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

} // namespace

const std::string& OperatingSystemVersion::current() {
    static const std::string sentence = [] {
        struct utsname names {};
        return describe(readOsRelease(), ::uname(&names) == 0 ? names.release : "");
    }();
    return sentence;
}

std::string OperatingSystemVersion::describe(std::optional<std::string_view> osRelease,
                                             std::string_view kernelRelease) {
    std::string sentence = osRelease ? prettyName(*osRelease) : std::string(defaultPrettyName);
    if (!kernelRelease.empty()) {
        // A system that names itself only "Linux" is not named twice.
        sentence += sentence == defaultPrettyName ? " " : ", Linux ";
        sentence += kernelRelease;
    }
    return sentence;
}

std::string OperatingSystemVersion::prettyName(std::string_view osRelease) {
    constexpr std::string_view key = "PRETTY_NAME=";
    std::string name;
    while (!osRelease.empty()) {
        const auto end = osRelease.find('\n');
        auto line = osRelease.substr(0, end);
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A later assignment wins, as when the file is sourced by a shell.
        if (line.starts_with(key)) {
            name = unquote(line.substr(key.size()));
        }
    }
    return name.empty() ? std::string(defaultPrettyName) : name;
}

} // namespace stowlark
