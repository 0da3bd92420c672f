/*
 * Judges whether a folder may hold a backup and words the reason when it may not. check runs its
 * tests in a fixed order: a cloud-synced location, overlap with any backed-up folder, what
 * RepositoryFolder finds in the folder, and finally how many visible items it already holds.
 * Verdict::isRefusal separates verdicts that block the choice from those that only inform, and
 * Verdict::message turns each verdict into the text shown to the user. Paths are compared only
 * after standardizedPath, so the candidate, the home folder and the backed-up paths are resolved
 * the same way.
 */
#include "setup/destinations/DestinationSafety.hpp"

#include "core/model/Overloaded.hpp"
#include "core/system/FolderContainment.hpp"
#include "setup/destinations/RepositoryFolder.hpp"

#include <fmt/format.h>

namespace stowlark::DestinationSafety {

namespace {

using FolderContainment::isStrictlyInside;

// Shared closing sentence for the two overlap messages.
constexpr std::string_view elsewhere =
    "Choose a folder somewhere else — ideally on a different disk.";

// Shared closing sentence for every refusal to create a repository in the folder.
constexpr std::string_view emptyOrNew = "Choose an empty folder or a new folder.";

std::string sourceLabel(const std::string& source, const std::filesystem::path& home) {
    // The home folder is named in words rather than by its last path component.
    if (source == standardizedPath(home.string(), home)) {
        return "your home folder";
    }
    auto last = std::filesystem::path(source).filename().string();
    // A path such as "/" has no file name, so the whole path is quoted instead.
    if (last.empty()) {
        last = source;
    }
    return "“" + last + "”";
}

} // namespace

std::string standardizedPath(const std::string& path, const std::filesystem::path& home) {
    return FolderContainment::standardizedPath(path, home);
}

Verdict containment(const std::string& candidate, const std::vector<std::string>& backedUp,
                    const std::filesystem::path& home) {
    const auto standardized = standardizedPath(candidate, home);
    for (const auto& path : backedUp) {
        const auto source = standardizedPath(path, home);
        // The first backed-up path that overlaps decides, and being the same folder counts as
        // inside it. For example, candidate /home/a/Docs/Vault with source /home/a/Docs gives
        // insideBackedUpFolder.
        if (standardized == source || isStrictlyInside(standardized, source)) {
            return Verdict::insideBackedUpFolder(source);
        }
        // The reverse case: candidate /home/a with source /home/a/Docs gives
        // containsBackedUpFolder.
        if (isStrictlyInside(source, standardized)) {
            return Verdict::containsBackedUpFolder(source);
        }
    }
    return Verdict::safe();
}

Verdict check(const std::string& candidate, const std::vector<std::string>& backedUp,
              const std::filesystem::path& home, Purpose purpose) {
    const auto standardized = standardizedPath(candidate, home);
    // A synced location is refused before any other test runs.
    if (const auto findings = CloudStorageDetector::inspect({standardized}); !findings.empty()) {
        return Verdict::insideCloudSyncedFolder(findings.front().service);
    }
    // Only a refusing containment verdict ends the check here.
    if (auto verdict = containment(standardized, backedUp, home); verdict.isRefusal()) {
        return verdict;
    }
    // A folder holding a backup or a foreign config entry is judged on that alone, before any
    // items are counted.
    switch (RepositoryFolder::inspect(standardized)) {
    case RepositoryFolder::Contents::backup:
        return Verdict::holdsBackup(purpose);
    case RepositoryFolder::Contents::foreignFile:
        return Verdict::holdsForeignConfig(false);
    case RepositoryFolder::Contents::foreignFolder:
        return Verdict::holdsForeignConfig(true);
    case RepositoryFolder::Contents::noConfig:
        break;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(standardized, error);
    if (error) {
        // A folder that cannot be listed, such as one not created yet, gets Verdict::safe().
        return Verdict::safe();
    }
    std::int64_t visible = 0;
    for (const auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
        // Names beginning with a dot are not counted, so a folder holding only hidden entries gets
        // Verdict::safe().
        if (entries->path().filename().string().rfind('.', 0) != 0) {
            ++visible;
        }
    }
    // An error part way through the listing also gives Verdict::safe() instead of a partial count.
    if (error) {
        return Verdict::safe();
    }
    return visible == 0 ? Verdict::safe() : Verdict::folderNotEmpty(visible);
}

std::optional<std::string> creationRefusal(RepositoryFolder::Contents contents) {
    switch (contents) {
    case RepositoryFolder::Contents::noConfig:
        return std::nullopt;
    case RepositoryFolder::Contents::backup:
        return fmt::format(
            "This folder already holds a backup, so a new one cannot be made in it. {}",
            emptyOrNew);
    case RepositoryFolder::Contents::foreignFile:
    case RepositoryFolder::Contents::foreignFolder:
        break;
    }
    // Both foreign cases share this text, differing only in the word "folder" or "file".
    return fmt::format("This folder holds a {} named “config” that is not a backup, so restic "
                       "cannot create a backup here. {}",
                       contents == RepositoryFolder::Contents::foreignFolder ? "folder" : "file",
                       emptyOrNew);
}

bool Verdict::isRefusal() const {
    if (const auto* backup = get_if<HoldsBackup>()) {
        // A found backup blocks the choice only when a new backup is required. With
        // newOrExistingBackup it is a notice that Continue will connect it.
        return backup->purpose == Purpose::newBackupOnly;
    }
    // Of the seven cases handled in message, FolderNotEmpty and Safe are the two that never
    // refuse.
    return is<InsideBackedUpFolder>() || is<ContainsBackedUpFolder>() ||
           is<InsideCloudSyncedFolder>() || is<HoldsForeignConfig>();
}

std::optional<std::string> Verdict::message(const std::filesystem::path& home) const {
    return std::visit(
        Overloaded{
            [&](const InsideBackedUpFolder& v) -> std::optional<std::string> {
                return fmt::format(
                    "This folder is inside {}, which Stowlark is backing up. The backup would "
                    "end up inside the thing it is protecting, and would keep backing up its "
                    "own copies. {}",
                    sourceLabel(v.source, home), elsewhere);
            },
            [&](const ContainsBackedUpFolder& v) -> std::optional<std::string> {
                return fmt::format(
                    "This folder contains {}, which Stowlark is backing up. Keeping the "
                    "originals and the backup in one place means losing that folder loses "
                    "both. {}",
                    sourceLabel(v.source, home), elsewhere);
            },
            [](const InsideCloudSyncedFolder& v) -> std::optional<std::string> {
                return fmt::format(
                    "This folder is managed by {}, and a repository kept in a synced folder "
                    "fails in ways that are hard to notice. The sync client can evict its "
                    "contents to save space, leaving files that look present but hold nothing, "
                    "and syncing can duplicate or reorder the files a repository depends on — "
                    "usually discovered on the day it has to be restored. Use a disk that is "
                    "not synced. Cloud storage is fine as a destination of its own, which "
                    "Stowlark uploads to directly instead of leaving to a sync client.",
                    CloudStorageDetector::displayName(v.service));
            },
            [](const FolderNotEmpty& v) -> std::optional<std::string> {
                // A count of 1 reads "1 item"; any other count reads, for example, "3 items".
                return fmt::format("This folder already has {} item{} in it. Stowlark will add "
                                   "its own files alongside them. An empty folder, or a whole "
                                   "disk, keeps things tidier.",
                                   v.itemCount, v.itemCount == 1 ? "" : "s");
            },
            [](const HoldsBackup& v) -> std::optional<std::string> {
                if (v.purpose == Purpose::newOrExistingBackup) {
                    return std::string(
                        "This folder already holds a backup, so Continue offers to connect it "
                        "with the password from its recovery sheet instead of making a new one.");
                }
                // creationRefusal always returns text for backup, so the dereference holds.
                return *creationRefusal(RepositoryFolder::Contents::backup) +
                       " Once setup is done, Add destination in “Where it's kept” can connect "
                       "this backup.";
            },
            [](const HoldsForeignConfig& v) -> std::optional<std::string> {
                return creationRefusal(v.isFolder ? RepositoryFolder::Contents::foreignFolder
                                                  : RepositoryFolder::Contents::foreignFile);
            },
            [](const Safe&) -> std::optional<std::string> { return std::nullopt; },
        },
        value_);
}

} // namespace stowlark::DestinationSafety
