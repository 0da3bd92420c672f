#include "proof/browsing/BrowsedItem.hpp"

#include "engine/output/ResticNode.hpp"

namespace stowlark {

BrowsedItem::BrowsedItem(const ResticNode& node, std::string displayPath)
    : storedPath(node.path), displayPath(std::move(displayPath)), name(node.name),
      isDirectory(node.isDirectory()), size(node.size), modified(node.mtime),
      permissions(node.permissions), symlinkTarget(node.linkTarget),
      typeIsSymlink(node.kind() == ResticNode::Kind::symlink) {}

} // namespace stowlark
