/*
 * Maps node kinds to and from restic's type texts through one table whose order matches the Kind
 * enum, and builds a node from its seven commonly known values.
 */
#include "engine/output/ResticNode.hpp"

#include <array>

namespace stowlark {

namespace {

// Index i holds the text of the Kind whose value is i, so this order must follow the enum's
// declaration; symlink, value 2, is "symlink".
constexpr std::array<std::string_view, 8> kindTexts = {"file",   "dir",  "symlink", "irregular",
                                                       "socket", "fifo", "chardev", "dev"};

} // namespace

ResticNode::ResticNode(std::string name, std::string type, std::string path,
                       std::optional<std::int64_t> size, std::optional<std::string> permissions,
                       std::optional<Date> mtime, std::optional<std::string> linkTarget)
    : name(std::move(name)), type(std::move(type)), path(std::move(path)), size(size),
      permissions(std::move(permissions)), mtime(mtime), linkTarget(std::move(linkTarget)) {}

std::optional<ResticNode::Kind> ResticNode::kind() const {
    return nodeKindFromRawValue(type);
}

std::string_view rawValue(ResticNode::Kind kind) {
    // at() throws std::out_of_range for a value outside the eight kinds.
    return kindTexts.at(static_cast<std::size_t>(kind));
}

// A linear scan with exact, case-sensitive comparison: "Dir" or "dir " yields absent.
std::optional<ResticNode::Kind> nodeKindFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kindTexts.size(); ++i) {
        if (kindTexts[i] == text) {
            return static_cast<ResticNode::Kind>(i);
        }
    }
    return std::nullopt;
}

void from_json(const Json& json, ResticNode::Kind& kind) {
    const std::string text = json::string(json);
    const auto found = nodeKindFromRawValue(text);
    if (!found) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Cannot initialize Kind from invalid String value " + text);
    }
    kind = *found;
}

} // namespace stowlark
