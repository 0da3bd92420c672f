#include "orchestration/snapshots/SnapshotService.hpp"

#include "core/system/RemovableDisks.hpp"
#include "orchestration/snapshots/SnapshotDateStamp.hpp"

#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace stowlark {

namespace {

// Folders of the operating system that a backup's snapshot never stands in for.
constexpr std::array<std::string_view, 5> systemPrefixes = {"/System/", "/bin/", "/sbin/",
                                                            "/usr/bin/", "/usr/lib/"};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// isWithin is true for the folder itself and every path below it.
bool isWithin(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return startsWith(path, "/");
    }
    return startsWith(path, folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

/// plain is the path's text without a trailing separator.
std::string plain(const std::filesystem::path& path) {
    auto text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

/// normalizedPath removes ".", ".." and empty components from an absolute path without
/// reading the file system; a relative path is answered unchanged.
std::string normalizedPath(const std::string& path) {
    if (!startsWith(path, "/")) {
        return path;
    }
    std::vector<std::string_view> taken;
    const std::string_view text = path;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('/', start), text.size());
        const auto component = text.substr(start, end - start);
        if (component == "..") {
            if (!taken.empty()) {
                taken.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            taken.push_back(component);
        }
        start = end + 1;
    }
    std::string normalized;
    for (const auto component : taken) {
        normalized += '/';
        normalized += component;
    }
    return normalized.empty() ? "/" : normalized;
}

std::string resolvedPath(const std::string& path) {
    if (startsWith(path, "/")) {
        char buffer[PATH_MAX];
        if (::realpath(path.c_str(), buffer) != nullptr) {
            return buffer;
        }
    }
    return normalizedPath(path);
}

} // namespace

std::vector<std::string> SnapshotService::protectiveExcludes() const {
    const auto folder = plain(mountPoint_);
    return {folder, folder + "/**"};
}

ExcludeRuleSet SnapshotService::excludes(const ExcludeRuleSet& rules,
                                         const ConsistencyMode& mode) const {
    const auto* used = mode.get_if<ConsistencyMode::Snapshot>();
    if (used == nullptr) {
        return rules.merging(protectiveExcludes());
    }
    ExcludeRuleSet rewritten = rules;
    for (auto* patterns : {&rewritten.patterns, &rewritten.caseInsensitivePatterns}) {
        for (auto& pattern : *patterns) {
            if (!startsWith(pattern, "/")) {
                continue;
            }
            if (auto inside = translate(pattern, used->snapshot)) {
                pattern = std::move(*inside);
            }
        }
    }
    // The snapshot folder's own place inside the snapshot: never worth reading.
    if (const auto inside = translate(plain(mountPoint_), used->snapshot)) {
        return rewritten.merging({*inside, *inside + "/**"});
    }
    return rewritten;
}

std::optional<std::string> SnapshotService::translate(const std::string& path,
                                                      const MountedSnapshot& snapshot) const {
    const auto resolved = resolvedPath(path);
    if (!startsWith(resolved, "/")) {
        return std::nullopt;
    }
    // A removable disk is a file system of its own, in whichever layout it is mounted.
    if (RemovableDisks::system().volumeFolder(resolved)) {
        return std::nullopt;
    }
    for (const auto prefix : systemPrefixes) {
        if (startsWith(resolved, prefix)) {
            return std::nullopt;
        }
    }
    // Only the volume's own files lie in its snapshot.
    const auto volume = plain(backend()->volume());
    if (volume.empty() || !isWithin(resolved, volume)) {
        return std::nullopt;
    }
    const auto rest = volume == "/" ? resolved : resolved.substr(volume.size());
    const auto view = plain(snapshot.mountPoint);
    return rest.empty() || rest == "/" ? view : view + rest;
}

std::string SnapshotService::liveEquivalent(const std::string& path) const {
    const auto folder = plain(mountPoint_);
    if (!startsWith(path, folder + "/")) {
        return path;
    }
    // A view is the snapshot folder's entry named by the snapshot's date stamp.
    const std::string_view inFolder = std::string_view(path).substr(folder.size() + 1);
    const auto slash = std::min(inFolder.find('/'), inFolder.size());
    if (!isSnapshotDateStamp(inFolder.substr(0, slash))) {
        return path;
    }
    std::string rest(inFolder.substr(slash));
    if (rest == "/") {
        rest.clear();
    }
    const auto volume = plain(backend()->volume());
    if (volume.empty() || volume == "/") {
        return rest.empty() ? "/" : rest;
    }
    return volume + rest;
}

} // namespace stowlark
