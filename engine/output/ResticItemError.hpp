#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// ResticItemError is the payload of an "error" line: one file or folder that restic could
/// not read or write, or one problem a check found. restic 0.14 writes these on standard
/// error with "error" as {} or {"Op","Path","Err"} and never a message; later versions
/// write {"message": …} or a top-level "message".
struct ResticItemError {
    /// Detail is the nested "error" object; only its "message" is read.
    struct Detail {
        std::optional<std::string> message; // "message"
        bool operator==(const Detail&) const = default;
    };

    std::optional<Detail> error;            // "error"
    std::optional<std::string> messageText; // "message"
    std::optional<std::string> during;      // "during", the phase
    std::optional<std::string> item;        // "item", a path

    /// message is the text to show: the nested error's message when there is one, else
    /// messageText, else "unknown error"; trimmed of white space at both ends.
    std::string message() const;

    bool operator==(const ResticItemError&) const = default;
};

/// trimmedText is text without white space and line breaks at either end.
std::string trimmedText(std::string_view text);

} // namespace stowlark
