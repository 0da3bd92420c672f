#include "engine/output/ResticSnapshot.hpp"

#include "engine/output/ResticJSONDecoding.hpp"

namespace stowlark {

ResticSnapshot::ResticSnapshot(std::string id, std::optional<std::string> shortID, Date time,
                               std::optional<std::string> tree, std::vector<std::string> paths,
                               std::optional<std::string> hostname,
                               std::optional<std::string> username,
                               std::optional<std::vector<std::string>> tags,
                               std::optional<std::string> parent,
                               std::optional<ResticSummary> summary)
    : id(std::move(id)), shortID(std::move(shortID)), time(time), tree(std::move(tree)),
      paths(std::move(paths)), hostname(std::move(hostname)), username(std::move(username)),
      tags(std::move(tags)), parent(std::move(parent)), summary(std::move(summary)) {}

std::string ResticSnapshot::displayIdentifier() const {
    if (shortID) {
        return *shortID;
    }
    return id.substr(0, 8);
}

void from_json(const Json& json, ResticSnapshot& snapshot) {
    using namespace resticjson;
    snapshot.id = json::string(json, "id");
    snapshot.time = date(json, "time");
    snapshot.tree = json::optionalString(json, "tree");
    snapshot.paths = json::strings(json, "paths");
    snapshot.hostname = json::optionalString(json, "hostname");
    snapshot.username = json::optionalString(json, "username");
    snapshot.uid = json::optionalInteger(json, "uid");
    snapshot.gid = json::optionalInteger(json, "gid");
    snapshot.tags = optionalStrings(json, "tags");
    snapshot.parent = json::optionalString(json, "parent");
    if (const Json* summary = json::optionalMember(json, "summary")) {
        snapshot.summary = summary->get<ResticSummary>();
    } else {
        snapshot.summary.reset();
    }
    snapshot.shortID = json::optionalString(json, "short_id");
    snapshot.programVersion = json::optionalString(json, "program_version");
}

} // namespace stowlark
