#pragma once

#include <filesystem>

namespace stowlark {

/// RepositoryFolder tells, from a folder's own entries and without restic, what restic makes
/// of it: restic refuses to create a backup wherever anything named "config" exists, and it
/// opens a backup only where that config comes with at least one key in "keys".
namespace RepositoryFolder {

/// Contents is what a folder holds as far as restic's "config" goes.
enum class Contents {
    /// noConfig: nothing named "config"; restic can create a backup here.
    noConfig,
    /// backup: a "config" and at least one key: a restic backup.
    backup,
    /// foreignFile: a "config" that is not a folder, without any key: not a backup, yet
    /// restic cannot create one here.
    foreignFile,
    /// foreignFolder: a folder named "config", without any key.
    foreignFolder,
};

/// inspect reads the folder's "config" and "keys" entries; a folder that cannot be read, or
/// does not exist, holds no config.
Contents inspect(const std::filesystem::path& folder);

} // namespace RepositoryFolder

} // namespace stowlark
