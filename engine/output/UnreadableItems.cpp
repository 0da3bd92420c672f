#include "engine/output/UnreadableItems.hpp"

#include "engine/output/ReportedItems.hpp"

namespace stowlark {

bool namesUnreadableItem(const ResticItemError& error) {
    return error.during != "scan";
}

std::vector<std::string> unreadableItems(const std::vector<ResticMessage>& messages) {
    std::vector<std::string> items;
    ReportedItems reported;
    for (const auto& message : messages) {
        const auto* error = message.get_if<ResticItemError>();
        if (error == nullptr || !namesUnreadableItem(*error)) {
            continue;
        }
        // An error that names no item is told by its message, which two items may share.
        if (!error->item) {
            items.push_back(error->message());
        } else if (reported.add(*error->item)) {
            items.push_back(*error->item);
        }
    }
    return items;
}

} // namespace stowlark
