#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// Redactor removes destination addresses, credentials and file paths from free text
/// before it is stored, and shortens paths for display. It holds no state.
class Redactor {
public:
    Redactor() = delete;

    /// placeholder replaces a credential.
    static constexpr std::string_view placeholder = "‹redacted›";

    /// redact replaces destination addresses, secrets, absolute paths under the roots that
    /// hold user data and home-folder paths. It never fails.
    static std::string redact(std::string_view text);

    /// redactPath is the placeholder of one path: its depth and the extension of its last
    /// piece, such as "‹path:4›.pdf".
    static std::string redactPath(std::string_view path);

    /// elideForDisplay shortens a path of three or more pieces to "…/" and its last two.
    static std::string elideForDisplay(std::string_view path);
};

} // namespace stowlark
