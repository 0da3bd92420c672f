#include "engine/driver/KeptMessages.hpp"

#include "engine/output/UnreadableItems.hpp"

namespace stowlark {

bool KeptMessages::isKept(const ResticMessage& message) {
    return !message.is<ResticNode>() && !message.is<ResticSnapshot>() &&
           !message.is<ResticVerboseStatus>();
}

void KeptMessages::keep(const ResticMessage& message) {
    if (!isKept(message)) {
        return;
    }
    if (message.is<ResticStatus>()) {
        // Assigned over the previous one, whose storage it reuses.
        if (newestStatus_) {
            *newestStatus_ = message;
        } else {
            newestStatus_ = message;
        }
        statusPosition_ = messages_.size();
        return;
    }
    if (const auto* itemError = message.get_if<ResticItemError>()) {
        // A scan's report is made again by the archiver, and an item reported again is
        // reported already: kept or counted, either would count its item twice.
        if (!namesUnreadableItem(*itemError) ||
            (itemError->item && keptItems_.contains(*itemError->item))) {
            return;
        }
        if (itemErrors_ == itemErrorLimit) {
            ++unkeptItemErrors_;
            return;
        }
        ++itemErrors_;
        if (itemError->item) {
            keptItems_.add(*itemError->item);
        }
    }
    if (const auto* unrecognized = message.get_if<ResticMessage::Unrecognized>()) {
        const std::size_t size = unrecognized->messageType.size() + unrecognized->raw.size();
        if (unrecognizedBytes_ + size > unrecognizedLimit) {
            return;
        }
        unrecognizedBytes_ += size;
    }
    messages_.push_back(message);
}

std::vector<ResticMessage> KeptMessages::take() {
    auto messages = std::move(messages_);
    if (newestStatus_) {
        messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(statusPosition_),
                        std::move(*newestStatus_));
    }
    *this = KeptMessages();
    return messages;
}

} // namespace stowlark
