#include "engine/output/UnreadableItems.hpp"

namespace stowlark {

bool namesUnreadableItem(const ResticItemError& error) {
    return error.during != "scan";
}

std::vector<std::string> unreadableItems(const std::vector<ResticMessage>& messages) {
    std::vector<std::string> items;
    for (const auto& message : messages) {
        const auto* error = message.get_if<ResticItemError>();
        if (error != nullptr && namesUnreadableItem(*error)) {
            items.push_back(error->item ? *error->item : error->message());
        }
    }
    return items;
}

} // namespace stowlark
