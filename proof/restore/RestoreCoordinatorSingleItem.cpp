#include "proof/restore/RestoreCoordinator.hpp"

#include "core/model/Uuid.hpp"
#include "core/system/PrivateFolders.hpp"
#include "core/system/UserFolders.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/restore/RestoreError.hpp"
#include "proof/restore/RestoreFolders.hpp"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace stowlark {

namespace fs = std::filesystem;

fs::path RestoreCoordinator::extractForPreview(const ResticSnapshot& snapshot,
                                               const BrowsedItem& item, std::stop_token stopToken) {
    // restic dumps a folder as a tar archive, which would pass for the folder's content.
    if (item.isDirectory) {
        throw RestoreError::folderCannotBePreviewed(item.name);
    }
    const auto name = RestoreFolders::localName(item.name);
    const auto folder =
        UserFolders::temporary(environment_) / ("Stowlark Preview " + Uuid::random().uuidString());
    createPrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throw fs::filesystem_error("cannot create the preview folder", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    // mkdir's permissions pass through the umask, which could only take bits away; they are
    // set exactly all the same.
    fs::permissions(folder, fs::perms::owner_all);
    const auto file = folder / name;
    driver_->dump(repository_, snapshot.id, item.storedPath, file, std::move(stopToken));
    return file;
}

RestoreReport RestoreCoordinator::quickRestore(const ResticSnapshot& snapshot,
                                               const BrowsedItem& item,
                                               const std::optional<fs::path>& to,
                                               const std::vector<std::string>& backedUpPaths,
                                               std::stop_token stopToken) {
    if (item.isDirectory) {
        return restore(snapshot, {item}, to, backedUpPaths, true, {}, std::move(stopToken));
    }
    // The name is checked before the folder is made, so that a refused name leaves nothing.
    const auto name = RestoreFolders::localName(item.name);
    const auto made = destinationFolder(snapshot, to, backedUpPaths);
    const Date startedAt = clock_->now();
    const auto file = made.folder / name;
    // The driver streams restic's output into the new file, which it creates exclusively,
    // so that a file of any size passes through without being held in memory; a failed
    // run removes the file, and with it goes the folder made for it.
    try {
        driver_->dump(repository_, snapshot.id, item.storedPath, file, std::move(stopToken));
    } catch (...) {
        RestoreFolders::removeFoldersHoldingNothing(made);
        throw;
    }
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return RestoreReport{made.folder, 1, error ? 0 : static_cast<std::int64_t>(size),
                         std::chrono::duration<double>(clock_->now() - startedAt).count(),
                         made.renamed};
}

} // namespace stowlark
