#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// ConfirmationPhrase is the sentence a user types to confirm that the recovery sheet is
/// saved, and how a typed text is compared with it.
namespace ConfirmationPhrase {

inline constexpr std::string_view text = "I have saved the password";

/// matches is true when the typed text, without surrounding white space and line breaks,
/// equals the phrase ignoring case (full Unicode lower-casing, canonical equivalence).
bool matches(std::string_view typed);

} // namespace ConfirmationPhrase

} // namespace stowlark
