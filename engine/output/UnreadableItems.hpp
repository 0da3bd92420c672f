#pragma once

#include "engine/output/ResticMessage.hpp"

#include <string>
#include <vector>

namespace stowlark {

/// namesUnreadableItem is whether an item error is restic's word that the snapshot lacks the
/// item. restic (0.14 and 0.18 alike) reports an item it cannot read twice, in either order:
/// while it scans the sources for the totals ("during": "scan") and when the archiver comes
/// to it ("archival"). The scan reads only what the archiver reads again, so its report is
/// left out and each item counts once.
bool namesUnreadableItem(const ResticItemError& error);

/// unreadableItems names the items the messages report as unreadable, in the order first
/// reported, each once by its path (see ReportedItems), else by the error's message (see
/// ResticItemError::message).
std::vector<std::string> unreadableItems(const std::vector<ResticMessage>& messages);

} // namespace stowlark
