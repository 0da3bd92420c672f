#pragma once

#include "core/exclusions/CloudStorageDetector.hpp"
#include "setup/destinations/RepositoryFolder.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace stowlark {

/// DestinationSafety judges a folder chosen for a new destination's repository against the
/// folders being backed up, with the sentence a screen shows for the verdict.
namespace DestinationSafety {

/// Purpose is what the screen asking may do with a folder that already holds a backup: the
/// add-destination sheet connects it; first-run setup only makes a new backup.
enum class Purpose { newOrExistingBackup, newBackupOnly };

/// Verdict is the judgement on one candidate folder.
class Verdict {
public:
    struct InsideBackedUpFolder {
        std::string source;
        bool operator==(const InsideBackedUpFolder&) const = default;
    };
    struct ContainsBackedUpFolder {
        std::string source;
        bool operator==(const ContainsBackedUpFolder&) const = default;
    };
    struct InsideCloudSyncedFolder {
        CloudStorageDetector::Service service;
        bool operator==(const InsideCloudSyncedFolder&) const = default;
    };
    struct FolderNotEmpty {
        std::int64_t itemCount;
        bool operator==(const FolderNotEmpty&) const = default;
    };
    /// HoldsBackup: the folder holds a restic backup; usable only where it can be connected.
    struct HoldsBackup {
        Purpose purpose;
        bool operator==(const HoldsBackup&) const = default;
    };
    /// HoldsForeignConfig: something named "config" that is not a backup, which keeps restic
    /// from creating one there.
    struct HoldsForeignConfig {
        bool isFolder;
        bool operator==(const HoldsForeignConfig&) const = default;
    };
    struct Safe {
        bool operator==(const Safe&) const = default;
    };
    using Value =
        std::variant<InsideBackedUpFolder, ContainsBackedUpFolder, InsideCloudSyncedFolder,
                     FolderNotEmpty, HoldsBackup, HoldsForeignConfig, Safe>;

    static Verdict insideBackedUpFolder(std::string source) {
        return Verdict(InsideBackedUpFolder{std::move(source)});
    }
    static Verdict containsBackedUpFolder(std::string source) {
        return Verdict(ContainsBackedUpFolder{std::move(source)});
    }
    static Verdict insideCloudSyncedFolder(CloudStorageDetector::Service service) {
        return Verdict(InsideCloudSyncedFolder{service});
    }
    static Verdict folderNotEmpty(std::int64_t itemCount) {
        return Verdict(FolderNotEmpty{itemCount});
    }
    static Verdict holdsBackup(Purpose purpose) { return Verdict(HoldsBackup{purpose}); }
    static Verdict holdsForeignConfig(bool isFolder) {
        return Verdict(HoldsForeignConfig{isFolder});
    }
    static Verdict safe() { return Verdict(Safe{}); }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

    /// isRefusal is true when the folder must not be used.
    bool isRefusal() const;

    /// message is the sentence for the verdict, with folders named relative to home; nothing
    /// for a safe folder.
    std::optional<std::string> message(const std::filesystem::path& home) const;

    bool operator==(const Verdict&) const = default;

private:
    explicit Verdict(Value value) : value_(std::move(value)) {}
    Value value_;
};

/// standardizedPath expands a leading "~" to home and removes empty and "." components, a
/// trailing separator and, lexically, ".." components.
std::string standardizedPath(const std::string& path, const std::filesystem::path& home);

/// containment judges only how the candidate lies against the backed-up folders, in order:
/// inside one (or the same folder), containing one, or else safe.
Verdict containment(const std::string& candidate, const std::vector<std::string>& backedUp,
                    const std::filesystem::path& home);

/// check judges the candidate against the backed-up folders: a cloud-synced folder first,
/// then the backed-up folders in order, then what it already holds: a backup, something else
/// named "config", or how many visible items. It never fails; a folder that cannot be listed
/// counts as empty.
Verdict check(const std::string& candidate, const std::vector<std::string>& backedUp,
              const std::filesystem::path& home, Purpose purpose = Purpose::newOrExistingBackup);

/// creationRefusal is why restic cannot create a new backup in a folder with these contents,
/// ending in what to choose instead; nothing when it can.
std::optional<std::string> creationRefusal(RepositoryFolder::Contents contents);

} // namespace DestinationSafety

} // namespace stowlark
