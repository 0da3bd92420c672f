#include "platform/sandbox/PermissionsManager.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace stowlark::PermissionsManager {

namespace {

namespace fs = std::filesystem;

/// splitList is the non-empty entries of a colon-separated list.
std::vector<fs::path> splitList(const std::string& text) {
    std::vector<fs::path> folders;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ':');) {
        if (!item.empty()) {
            folders.emplace_back(item);
        }
    }
    return folders;
}

/// Place is where installed programs are found.
struct Place {
    std::vector<fs::path> programFolders;
    std::vector<fs::path> dataFolders;
    /// desktops are the entries of XDG_CURRENT_DESKTOP, in lower case.
    std::vector<std::string> desktops;

    explicit Place(const Environment& environment) {
        programFolders = splitList(nonEmptyVariable(environment, "PATH").value_or(""));
        const auto home = nonEmptyVariable(environment, "HOME");
        if (const auto dataHome = nonEmptyVariable(environment, "XDG_DATA_HOME")) {
            dataFolders.emplace_back(*dataHome);
        } else if (home) {
            dataFolders.push_back(fs::path(*home) / ".local/share");
        }
        const auto dataDirs = splitList(
            nonEmptyVariable(environment, "XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share"));
        dataFolders.insert(dataFolders.end(), dataDirs.begin(), dataDirs.end());
        auto desktop = nonEmptyVariable(environment, "XDG_CURRENT_DESKTOP").value_or("");
        std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        for (const auto& entry : splitList(desktop)) {
            desktops.push_back(entry.string());
        }
    }

    /// program is the first executable file of that name on the path. A relative entry
    /// would run whatever the current folder holds, so only absolute ones count.
    std::optional<std::string> program(const std::string& name) const {
        for (const auto& folder : programFolders) {
            if (!folder.is_absolute()) {
                continue;
            }
            const auto candidate = folder / name;
            std::error_code error;
            if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
        }
        return std::nullopt;
    }

    /// installs is true when a data folder holds the desktop entry of that name.
    bool installs(const std::string& desktopEntry) const {
        return std::any_of(dataFolders.begin(), dataFolders.end(), [&](const fs::path& folder) {
            std::error_code error;
            return fs::is_regular_file(folder / "applications" / desktopEntry, error);
        });
    }

    /// desktopIs is true when XDG_CURRENT_DESKTOP names the desktop among its entries.
    bool desktopIs(const std::string& name) const {
        return std::find(desktops.begin(), desktops.end(), name) != desktops.end();
    }
};

std::optional<Opener> kdeFlatpakModule(const Place& place,
                                       const SandboxFileAccess::Sandbox& sandbox) {
    if (!place.installs("kcm_flatpak.desktop")) {
        return std::nullopt;
    }
    for (const char* shell : {"kcmshell6", "kcmshell5"}) {
        if (const auto program = place.program(shell)) {
            Opener opener{"Open Flatpak Permissions", *program, {"kcm_flatpak"}};
            // The module opens at an application given by its full reference only.
            if (const auto reference = SandboxFileAccess::flatpakReference(sandbox.root)) {
                opener.arguments.insert(opener.arguments.end(), {"--args", *reference});
            }
            return opener;
        }
    }
    return std::nullopt;
}

std::optional<Opener> flatseal(const Place& place) {
    constexpr const char* id = "com.github.tchx84.Flatseal";
    const auto flatpak = place.program("flatpak");
    if (!flatpak || !place.installs(std::string(id) + ".desktop")) {
        return std::nullopt;
    }
    // Older releases refuse any option and would not start, and the release installed
    // cannot be told without running it: it opens at its own list.
    return Opener{"Open Flatseal", *flatpak, {"run", id}};
}

std::optional<Opener> gnomeApplicationsPanel(const Place& place,
                                             const SandboxFileAccess::Sandbox& sandbox) {
    // GNOME Settings refuses to run under any other desktop.
    if (!place.desktopIs("gnome") && !place.desktopIs("unity")) {
        return std::nullopt;
    }
    const auto program = place.program("gnome-control-center");
    if (!program || !place.installs("gnome-applications-panel.desktop")) {
        return std::nullopt;
    }
    Opener opener{"Open GNOME Settings", *program, {"applications"}};
    // The panel selects the first application whose desktop entry starts with the name.
    if (const auto name = nonEmptyVariable(sandbox.environment, "SNAP_NAME")) {
        opener.arguments.push_back(*name + "_");
    }
    return opener;
}

} // namespace

std::optional<Opener> find(const SandboxFileAccess::Sandbox& sandbox) {
    if (!sandbox.environment) {
        return std::nullopt;
    }
    const Place place(sandbox.environment);
    switch (SandboxFileAccess::kind(sandbox)) {
    case SandboxFileAccess::Kind::flatpak: {
        // GNOME Settings shows a Flatpak's file access but cannot change it.
        auto kde = kdeFlatpakModule(place, sandbox);
        if (kde && place.desktopIs("kde")) {
            return kde;
        }
        if (auto other = flatseal(place)) {
            return other;
        }
        return kde;
    }
    case SandboxFileAccess::Kind::snap:
        return gnomeApplicationsPanel(place, sandbox);
    case SandboxFileAccess::Kind::none:
        break;
    }
    return std::nullopt;
}

} // namespace stowlark::PermissionsManager
