/*
 * Decides whether the sandbox lets the program read the user's home folder, and describes a
 * running Flatpak. A Flatpak is recognised by the record file below the given root, which is
 * parsed as [group] headers and key=value lines. A Snap is recognised by SNAP in the given
 * environment and is asked through its snapctl tool in a child process. Each call reads the record
 * from disk again, so answers follow changes without a restart.
 */
#include "platform/sandbox/SandboxFileAccess.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace stowlark::SandboxFileAccess {

namespace {

std::string trimmed(const std::string& text) {
    // Spaces, tabs and carriage returns are cut at both ends; a line holding nothing else becomes
    // empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// recordValue is the value of key= in the record's [group], if any.
std::optional<std::string> recordValue(const std::string& record, const std::string& group,
                                       const std::string& key) {
    std::istringstream lines(record);
    std::string line;
    bool inGroup = false;
    std::optional<std::string> value;
    // Every line is scanned. A later key in the group, or under a repeated header of the same
    // group, overwrites an earlier one, so the last value wins.
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any header leaves the previous group, so keys under [Instance] never answer for
            // [Context].
            inGroup = line == "[" + group + "]";
            continue;
        }
        const auto equals = line.find('=');
        // Keys compare after trimming, so "filesystems = home;" matches filesystems; lines without
        // '=' are ignored.
        if (inGroup && equals != std::string::npos && trimmed(line.substr(0, equals)) == key) {
            value = trimmed(line.substr(equals + 1));
        }
    }
    return value;
}

bool recordExists(const std::filesystem::path& path, std::error_code& error) {
    // symlink_status does not follow links, so a dangling link still counts as an existing record.
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

/// readWhole is the file's text; nothing when it cannot be opened or read through.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from passing into child processes such as snapctl.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto count = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other error gives none, and end of file gives the
        // text read so far, even when it is empty.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ::close(fd);
            return count == 0 ? std::optional(text) : std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

/// snapHomeConnected runs "snapctl is-connected home": exit 0 is yes, 1 is no.
Answer snapHomeConnected(const std::string& snapctl) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool gets /dev/null as input and as both outputs, so it can neither wait for input nor
    // write into this program's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {snapctl, "is-connected", "home"};
    std::vector<char*> arguments;
    for (auto& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH when snapctl holds no slash, and the child inherits this
    // process's environment.
    const int spawned =
        posix_spawnp(&child, snapctl.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Answer::unknown;
    }
    int status = 0;
    // Waiting is retried while a signal interrupts it; any other failure gives unknown.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return Answer::unknown;
        }
    }
    // A tool ended by a signal has answered neither yes nor no.
    if (!WIFEXITED(status)) {
        return Answer::unknown;
    }
    switch (WEXITSTATUS(status)) {
    case 0:
        return Answer::granted;
    case 1:
        return Answer::denied;
    default:
        return Answer::unknown;
    }
}

} // namespace

std::filesystem::path flatpakRecord(const std::filesystem::path& root) {
    return root / ".flatpak-info";
}

bool flatpakFilesystemsGrantHome(const std::string& record) {
    std::istringstream entries(recordValue(record, "Context", "filesystems").value_or(""));
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        // An access mode follows a colon (:ro, :rw, :create), and each of them reads; an
        // entry that starts with "!" takes access away.
        const auto name = trimmed(entry).substr(0, trimmed(entry).find(':'));
        if (name == "host" || name == "home") {
            return true;
        }
    }
    return false;
}

Kind kind(const Sandbox& sandbox) {
    std::error_code error;
    if (recordExists(flatpakRecord(sandbox.root), error)) {
        return Kind::flatpak;
    }
    // The Flatpak record wins over $SNAP; without an environment no Snap is seen.
    return sandbox.environment && sandbox.environment("SNAP") ? Kind::snap : Kind::none;
}

std::optional<std::string> flatpakApplicationID(const std::filesystem::path& root) {
    const auto text = readWhole(flatpakRecord(root));
    if (!text) {
        return std::nullopt;
    }
    auto name = recordValue(*text, "Application", "name");
    // An empty name counts as none.
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> flatpakReference(const std::filesystem::path& root) {
    const auto name = flatpakApplicationID(root);
    // The record is read a second time here, after flatpakApplicationID has read it for the name.
    const auto text = readWhole(flatpakRecord(root));
    if (!name || !text) {
        return std::nullopt;
    }
    const auto arch = recordValue(*text, "Instance", "arch");
    const auto branch = recordValue(*text, "Instance", "branch");
    if (!arch || arch->empty() || !branch || branch->empty()) {
        return std::nullopt;
    }
    // For example, name org.example.App, arch x86_64 and branch stable give
    // app/org.example.App/x86_64/stable.
    return "app/" + *name + "/" + *arch + "/" + *branch;
}

Answer answer(const Sandbox& sandbox) {
    const auto record = flatpakRecord(sandbox.root);
    std::error_code error;
    if (recordExists(record, error)) {
        const auto text = readWhole(record);
        // A record that exists but cannot be read gives unknown, not denied.
        if (!text) {
            return Answer::unknown;
        }
        return flatpakFilesystemsGrantHome(*text) ? Answer::granted : Answer::denied;
    }
    // The record must be known to be absent before a Snap or no sandbox is assumed; any other
    // error while checking it gives unknown.
    if (error && error != std::errc::no_such_file_or_directory) {
        return Answer::unknown;
    }
    if (sandbox.environment && sandbox.environment("SNAP")) {
        return snapHomeConnected(sandbox.snapctl);
    }
    return Answer::granted;
}

} // namespace stowlark::SandboxFileAccess
