#include "core/exclusions/DefaultExcludeCatalog.hpp"

#include <algorithm>
#include <array>

namespace stowlark {

namespace DefaultExcludeCatalog {

namespace {

// Lists each Category once, in enum order. fromRawValue searches it and allCases returns a span
// over it.
constexpr std::array categories = {
    Category::caches,
    Category::trash,
    Category::packageManagers,
    Category::virtualMachines,
    Category::systemBookkeeping,
    Category::otherBackups,
};

std::vector<Rule> makeRules() {
    using enum Category;
    // Rules are grouped by category in enum order, and every pattern appears once, so
    // rule(pattern) and Rule::id each pick out a single rule. Only the two otherBackups rules set
    // isProtective.
    return {
        {"**/Library/Caches", "App and system caches.", caches, false},
        {"**/Library/Application Support/CrashReporter", "Crash logs for apps you no longer run.",
         caches, false},
        {"**/Library/Developer/Xcode/DerivedData",
         "Build products of a developer tool; rebuilt on demand.", caches, false},
        {"**/Library/Developer/CoreSimulator",
         "Device simulator images; recreated by their developer tool.", caches, false},
        {"**/Library/Containers/com.apple.Safari/Data/Library/Caches", "A web browser's cache.",
         caches, false},
        {"**/.cache", "Generic cache folder used by many tools.", caches, false},
        {"**/CACHEDIR.TAG", "Folders their program marked as a cache, with this file inside.",
         caches, false},
        {"**/.Trash", "Files you moved to the Trash.", trash, false},
        {"**/.Trashes", "Per-volume Trash folders.", trash, false},
        {"**/.local/share/Trash", "Files you moved to the Trash on this computer.", trash, false},
        {"**/.Trash-*", "Trash folders on other disks, one per user.", trash, false},
        {"**/node_modules", "Rebuilt by `npm install` from your lockfile.", packageManagers, false},
        {"**/.gradle", "Gradle's download cache.", packageManagers, false},
        {"**/.venv", "Python virtual environment; rebuilt from requirements.", packageManagers,
         false},
        {"**/__pycache__", "Compiled Python bytecode.", packageManagers, false},
        {"**/target/debug", "Rust debug build output.", packageManagers, false},
        {"**/.next", "Next.js build output.", packageManagers, false},
        {"**/.parcel-cache", "Parcel's build cache.", packageManagers, false},
        {"**/*.vmdk", "VMware disk image.", virtualMachines, false},
        {"**/*.vdi", "VirtualBox disk image.", virtualMachines, false},
        {"**/*.qcow2", "QEMU disk image.", virtualMachines, false},
        {"**/VirtualBox VMs", "VirtualBox machine folder.", virtualMachines, false},
        {"**/Library/Containers/com.docker.docker/Data/vms",
         "Docker's Linux VM disk. Rebuilt by Docker; images come from a registry.", virtualMachines,
         false},
        {"**/Library/Group Containers/group.com.docker", "Docker's shared data.", virtualMachines,
         false},
        {"**/Parallels/*.pvm", "Parallels virtual machine.", virtualMachines, false},
        {"**/.DS_Store", "Folder window positions saved by a file browser.", systemBookkeeping,
         false},
        {"**/.Spotlight-V100", "A disk's search index; rebuilt after a restore.", systemBookkeeping,
         false},
        {"**/.fseventsd", "Filesystem event log.", systemBookkeeping, false},
        {"**/.DocumentRevisions-V100",
         "A disk's database of earlier document versions; rebuilt by the system.",
         systemBookkeeping, false},
        {"**/.TemporaryItems", "Scratch space used during copies.", systemBookkeeping, false},
        {"**/.vol", "Volume metadata.", systemBookkeeping, false},
        {"/private/var/vm", "Swap and sleep image — gigabytes of nothing useful.",
         systemBookkeeping, false},
        {"/private/var/folders", "Per-user temporary directories.", systemBookkeeping, false},
        {"**/.MobileBackups", "Local snapshots kept by another backup program.", otherBackups,
         true},
        {"**/Backups.backupdb",
         "Another backup program's backup. Restore with that program instead.", otherBackups, true},
    };
}

} // namespace

// fromRawValue parses these same titles, so changing one changes which stored text maps back to
// its category.
std::string_view rawValue(Category category) {
    switch (category) {
    case Category::caches:
        return "Caches";
    case Category::trash:
        return "Trash";
    case Category::packageManagers:
        return "Rebuildable dependencies";
    case Category::virtualMachines:
        return "Virtual machines";
    case Category::systemBookkeeping:
        return "System bookkeeping";
    case Category::otherBackups:
        return "Other backup software";
    }
    // Reached only for a value outside the listed cases, and gives an empty view.
    return {};
}

std::string_view explanation(Category category) {
    switch (category) {
    case Category::caches:
        return "Regenerated automatically. Backing them up costs space and time and restores "
               "nothing useful.";
    case Category::trash:
        return "You already decided to delete these.";
    case Category::packageManagers:
        return "Rebuilt from a lockfile in seconds. Often the largest folders on a developer's "
               "computer.";
    case Category::virtualMachines:
        return "Tens of gigabytes that change wholesale on every boot, so every backup would "
               "re-upload all of it.";
    case Category::systemBookkeeping:
        return "Rebuilt by the operating system on a restored computer, and meaningless if copied "
               "there.";
    case Category::otherBackups:
        return "Backing up a backup. Restore from the original instead.";
    }
    return {};
}

const std::vector<Rule>& rules() {
    // A function-local static is initialised once, even when first calls happen at the same time.
    // Every caller shares this one vector until the program ends.
    static const std::vector<Rule> catalogue = makeRules();
    return catalogue;
}

std::optional<Rule> rule(std::string_view pattern) {
    const auto& all = rules();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Rule& r) { return r.pattern == pattern; });
    if (found == all.end()) {
        return std::nullopt;
    }
    // Returns a copy, so callers cannot change the catalogue through it.
    return *found;
}

std::vector<Rule> rules(Category category) {
    std::vector<Rule> result;
    // Both rules() calls return the same static vector, so begin and end belong to one container.
    std::copy_if(rules().begin(), rules().end(), std::back_inserter(result),
                 [&](const Rule& r) { return r.category == category; });
    return result;
}

// Every pattern goes into caseInsensitivePatterns, leaving patterns empty and setting no size
// limit. Each call builds a fresh value that callers may change.
ExcludeRuleSet ruleSet() {
    std::vector<std::string> patterns;
    // Reserves one slot per catalogue rule (35), so the loop never reallocates.
    patterns.reserve(rules().size());
    for (const auto& r : rules()) {
        patterns.push_back(r.pattern);
    }
    return ExcludeRuleSet{
        .patterns = {},
        .caseInsensitivePatterns = std::move(patterns),
        .excludeTaggedCaches = true,
        .excludeCloudPlaceholders = true,
        .excludeIfPresent = {".nobackup"},
        .excludeLargerThan = std::nullopt,
    };
}

} // namespace DefaultExcludeCatalog

// Matches titles exactly: "Trash" gives trash, while "trash" and "packageManagers" give nullopt.
template <>
std::optional<DefaultExcludeCatalog::Category>
fromRawValue<DefaultExcludeCatalog::Category>(std::string_view text) {
    for (const auto category : DefaultExcludeCatalog::categories) {
        if (rawValue(category) == text) {
            return category;
        }
    }
    return std::nullopt;
}

template <>
std::span<const DefaultExcludeCatalog::Category> allCases<DefaultExcludeCatalog::Category>() {
    // The span points into a static array, so it stays valid for the whole program.
    return DefaultExcludeCatalog::categories;
}

ExcludeRuleSet ExcludeRuleSet::macOSDefaults() {
    return DefaultExcludeCatalog::ruleSet();
}

} // namespace stowlark
