#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/model/BackupSchedule.hpp"
#include "core/model/Identifiers.hpp"
#include "core/model/JsonCoding.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace stowlark {

/// SourceSet says what to back up (folders and exclusions), to which destinations and when.
/// It holds its contents unchanged: empty or repeated entries are not checked.
struct SourceSet {
    SourceSetID id;
    std::string name;
    std::vector<std::string> paths;
    ExcludeRuleSet excludes;
    std::vector<RepositoryID> destinationIDs;
    BackupSchedule schedule;
    bool isEnabled = false;
    /// stayOnOneFileSystem keeps the backup from descending into other mounted file systems.
    bool stayOnOneFileSystem = false;

    bool operator==(const SourceSet&) const = default;

    /// backsUpInto: the destination is one of the set's destinations.
    bool backsUpInto(const RepositoryID& destination) const {
        return std::ranges::find(destinationIDs, destination) != destinationIDs.end();
    }

    /// suggestedForHomeFolder is a new "Home folder" source set for the home path with the
    /// default exclusions, backed up hourly to the given destinations.
    static SourceSet suggestedForHomeFolder(const std::string& home,
                                            const std::vector<RepositoryID>& destinations);
};

void to_json(Json& out, const SourceSet& sourceSet);
void from_json(const Json& in, SourceSet& sourceSet);

} // namespace stowlark
