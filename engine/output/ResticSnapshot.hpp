#pragma once

#include "core/system/Date.hpp"
#include "engine/output/ResticSummary.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticSnapshot is one snapshot as restic lists it ("snapshots --json" elements and
/// "snapshot" lines of "ls --json"); `id` is its identity.
struct ResticSnapshot {
    std::string id;                               // "id", required
    std::optional<std::string> shortID;           // "short_id"
    Date time;                                    // "time", required
    std::optional<std::string> tree;              // "tree"
    std::vector<std::string> paths;               // "paths", required
    std::optional<std::string> hostname;          // "hostname"
    std::optional<std::string> username;          // "username"
    std::optional<std::int64_t> uid;              // "uid"
    std::optional<std::int64_t> gid;              // "gid"
    std::optional<std::vector<std::string>> tags; // "tags"
    std::optional<std::string> parent;            // "parent"
    std::optional<std::string> programVersion;    // "program_version" (restic 0.17 on)
    std::optional<ResticSummary> summary;         // "summary" (restic 0.17 on)

    ResticSnapshot() = default;
    /// ResticSnapshot is built from these ten values; uid, gid and programVersion start absent.
    ResticSnapshot(std::string id, std::optional<std::string> shortID, Date time,
                   std::optional<std::string> tree, std::vector<std::string> paths,
                   std::optional<std::string> hostname, std::optional<std::string> username,
                   std::optional<std::vector<std::string>> tags, std::optional<std::string> parent,
                   std::optional<ResticSummary> summary);

    /// displayIdentifier is shortID, else the first eight characters of id.
    std::string displayIdentifier() const;

    /// isIdentifiedBy is whether the identifier names this snapshot: its id or a beginning of
    /// it, since restic 0.14 reports a new snapshot by its short identifier only.
    bool isIdentifiedBy(std::string_view identifier) const;

    bool operator==(const ResticSnapshot&) const = default;
};

} // namespace stowlark
