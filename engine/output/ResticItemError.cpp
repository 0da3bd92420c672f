#include "engine/output/ResticItemError.hpp"

namespace stowlark {

std::string trimmedText(std::string_view text) {
    constexpr std::string_view whiteSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(whiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::string ResticItemError::message() const {
    if (error && error->message) {
        return trimmedText(*error->message);
    }
    if (messageText) {
        return trimmedText(*messageText);
    }
    return "unknown error";
}

void from_json(const Json& json, ResticItemError::Detail& detail) {
    json::object(json);
    detail.message = json::optionalString(json, "message");
}

void from_json(const Json& json, ResticItemError& itemError) {
    json::object(json);
    if (const Json* error = json::optionalMember(json, "error")) {
        itemError.error = error->get<ResticItemError::Detail>();
    } else {
        itemError.error.reset();
    }
    itemError.during = json::optionalString(json, "during");
    itemError.item = json::optionalString(json, "item");
    itemError.messageText = json::optionalString(json, "message");
}

} // namespace stowlark
