/*
 * Builds a BrowsedItem from a restic node taken by value: its strings are moved into the item, and
 * the folder and symlink flags come from the node's kind.
 */
#include "proof/browsing/BrowsedItem.hpp"

#include "engine/output/ResticNode.hpp"

namespace stowlark {

BrowsedItem::BrowsedItem(ResticNode node, std::string displayPath)
    : storedPath(std::move(node.path)), displayPath(std::move(displayPath)),
      name(std::move(node.name)), isDirectory(node.isDirectory()), size(node.size),
      modified(node.mtime), permissions(std::move(node.permissions)),
      symlinkTarget(std::move(node.linkTarget)),
      typeIsSymlink(node.kind() == ResticNode::Kind::symlink) {}

} // namespace stowlark
