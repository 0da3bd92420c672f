/*
 * Builds a snapshot from its listed values and answers how it is shown and whether an identifier
 * names it, by its short identifier or by a beginning of its full one.
 */
#include "engine/output/ResticSnapshot.hpp"

namespace stowlark {

// Each value is moved into its field, time is taken as given, and uid, gid and programVersion keep
// their defaults.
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
    // substr clamps the count, so an id shorter than eight characters comes back whole and an
    // empty id gives an empty string.
    return id.substr(0, 8);
}

bool ResticSnapshot::isIdentifiedBy(std::string_view identifier) const {
    // Every id starts with an empty view, so without the empty check an empty identifier would
    // name each snapshot; id "a1b2c3d4e5" is named by "a1b2c3d4" but not by "a1b2x".
    return !identifier.empty() && std::string_view(id).starts_with(identifier);
}

} // namespace stowlark
