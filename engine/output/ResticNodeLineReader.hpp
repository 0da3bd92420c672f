#pragma once

#include "engine/output/ResticNode.hpp"

#include <optional>
#include <string_view>

namespace stowlark {

/// readNodeLine decodes one "node" line of "ls --json" straight into a ResticNode, without
/// building a JSON document, when the line is a flat object (strings, whole numbers, true,
/// false, null) that decodes cleanly. For anything else it gives nothing, and the general
/// JSON decoder reads the line and accepts or refuses it; where it gives a node, the general
/// decoder gives the same node.
std::optional<ResticNode> readNodeLine(std::string_view text);

} // namespace stowlark
