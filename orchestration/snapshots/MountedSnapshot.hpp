#pragma once

#include "core/system/Date.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace stowlark {

/// MountedSnapshot is a local snapshot made ready for a backup to read.
struct MountedSnapshot {
    /// date is the snapshot's date stamp, such as 2025-03-14-093015.
    std::string date;
    /// name is the snapshot's name as its tool knows it.
    std::string name;
    /// mountPoint is the folder through which the snapshot is read.
    std::filesystem::path mountPoint;
    /// createdAt is the system's time when the snapshot became readable.
    Date createdAt;

    bool operator==(const MountedSnapshot&) const = default;
};

/// to_json writes the object {"date", "name", "mountPoint", "createdAt"}: the path as its
/// text, the time as an internet date-time in UTC with nine digits of fraction, so that a
/// record read back equals the one written.
void to_json(nlohmann::json& out, const MountedSnapshot& snapshot);
/// from_json requires all four members; throws DecodingError otherwise.
void from_json(const nlohmann::json& in, MountedSnapshot& snapshot);

} // namespace stowlark
