/*
 * Keeps read-only btrfs snapshots of one subvolume as date-stamped subvolumes in a snapshot
 * folder, driving the btrfs tool through SystemCommand. The constructor trims trailing slashes so
 * the tool gets plain paths. create stamps the current time, refuses a target that already exists
 * and runs the tool. list reads the folder's date-stamped names in name order. remove deletes a
 * snapshot subvolume and hands back a failure as text rather than throwing.
 */
#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"

#include "core/system/PrivateFolders.hpp"
#include "engine/process/SystemCommand.hpp"
#include "orchestration/snapshots/SnapshotDateStamp.hpp"
#include "orchestration/snapshots/SnapshotError.hpp"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

/// plainPath is the path without a trailing separator, as the tool is given it.
fs::path plainPath(const fs::path& path) {
    auto text = path.string();
    // The size check keeps the root "/" whole, while "/mnt/data//" becomes "/mnt/data".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isGone(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present, and a status
    // that cannot be read also counts as present.
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

} // namespace

BtrfsSnapshotBackend::BtrfsSnapshotBackend(fs::path subvolumeRoot, fs::path snapshotFolder,
                                           std::string tool)
    : subvolumeRoot_(plainPath(subvolumeRoot)), snapshotFolder_(plainPath(snapshotFolder)),
      tool_(std::move(tool)) {}

std::vector<std::string> BtrfsSnapshotBackend::list() {
    std::error_code error;
    fs::directory_iterator entries(snapshotFolder_, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};
    }
    if (error) {
        throw fs::filesystem_error("could not list the snapshots", snapshotFolder_, error);
    }
    std::vector<std::string> dates;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        if (isSnapshotDateStamp(name)) {
            dates.push_back(std::move(name));
        }
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

std::string BtrfsSnapshotBackend::create() {
    tryCreatePrivateFolders(snapshotFolder_);
    const auto date = snapshotDateStamp(std::chrono::system_clock::now());
    const auto target = snapshotFolder_ / date;
    // Given an existing folder, btrfs would put the snapshot inside it.
    std::error_code error;
    // When the status cannot be read, the error's message is reported instead of "already exists",
    // and creation stops either way.
    if (const auto status = fs::symlink_status(target, error);
        status.type() != fs::file_type::not_found) {
        throw SnapshotError::creationFailed(target.string() +
                                            (error ? ": " + error.message() : " already exists"));
    }
    const auto result = SystemCommand::run(
        tool_, {"subvolume", "snapshot", "-r", subvolumeRoot_.string(), target.string()},
        createTimeout);
    if (!result.isSuccess()) {
        throw SnapshotError::creationFailed(result.combinedOutput());
    }
    return date;
}

fs::path BtrfsSnapshotBackend::makeVisible(const std::string& date) {
    return snapshotFolder_ / date;
}

std::optional<std::string> BtrfsSnapshotBackend::remove(const std::string& date) {
    const auto view = snapshotFolder_ / date;
    // A snapshot that is already gone counts as removed, so removing the same date twice is not a
    // failure.
    if (isGone(view)) {
        return std::nullopt;
    }
    std::string why;
    try {
        const auto result =
            SystemCommand::run(tool_, {"subvolume", "delete", view.string()}, removeTimeout);
        if (result.isSuccess()) {
            return std::nullopt;
        }
        why = result.combinedOutput();
    } catch (const SystemCommand::CommandError& error) {
        why = error.description();
    }
    // Checked again after a failed or thrown command: if the subvolume vanished anyway, the
    // removal is treated as done.
    if (isGone(view)) {
        return std::nullopt;
    }
    // Without this mount option btrfs lets only the administrator delete a subvolume.
    if (::geteuid() != 0 && why.find("Operation not permitted") != std::string::npos) {
        why += "\n(removing a snapshot needs administrator rights or the file system's "
               "user_subvol_rm_allowed mount option)";
    }
    return why;
}

} // namespace stowlark
