#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// ResticNode is one entry of a snapshot's tree as "ls --json" prints it ("node" lines).
/// restic 0.14 writes no "linktarget" for some symbolic links, and a directory's mode has
/// bit 31 set, so mode is unsigned.
struct ResticNode {
    /// Kind is the entry types restic names; a node keeps its type as text, so other types
    /// still decode.
    enum class Kind { file, dir, symlink, irregular, socket, fifo, chardev, dev };

    std::string name;                       // "name", required
    std::string type;                       // "type", required
    std::string path;                       // "path", required
    std::optional<std::int64_t> uid;        // "uid"
    std::optional<std::int64_t> gid;        // "gid"
    std::optional<std::int64_t> size;       // "size", bytes
    std::optional<std::uint32_t> mode;      // "mode"
    std::optional<std::string> permissions; // "permissions"
    std::optional<Date> mtime;              // "mtime"
    std::optional<Date> atime;              // "atime"
    std::optional<Date> ctime;              // "ctime"
    std::optional<std::uint64_t> inode;     // "inode"
    std::optional<std::string> linkTarget;  // "linktarget"

    ResticNode() = default;
    /// ResticNode is built from these seven values; uid, gid, mode, atime, ctime and inode
    /// start absent.
    ResticNode(std::string name, std::string type, std::string path,
               std::optional<std::int64_t> size, std::optional<std::string> permissions,
               std::optional<Date> mtime, std::optional<std::string> linkTarget);

    /// kind is the case whose text equals type exactly, or absent.
    std::optional<Kind> kind() const;
    /// isDirectory is true exactly when type is "dir".
    bool isDirectory() const { return type == "dir"; }

    bool operator==(const ResticNode&) const = default;
};

std::string_view rawValue(ResticNode::Kind kind);
/// fromRawValue is the kind with exactly that text, or absent.
std::optional<ResticNode::Kind> nodeKindFromRawValue(std::string_view text);

/// from_json for a kind fails with dataCorrupted on a text outside the eight kinds.
void from_json(const Json& json, ResticNode::Kind& kind);

} // namespace stowlark
