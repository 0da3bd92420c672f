#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace stowlark {

/// keyringRefusedSentence and keyringRefusedFix say that the keyring did not take a new
/// destination's password (locked, or its prompt cancelled), so nothing was created.
inline constexpr std::string_view keyringRefusedSentence =
    "Your keyring did not store the new destination\u2019s password, so nothing was created.";
inline constexpr std::string_view keyringRefusedFix =
    "Unlock your keyring when it asks (or allow Stowlark to use it) and try again.";

/// creationFailureSentence is what a setup sheet shows when preparing or creating a
/// destination failed: a keyring's refusal in the keyring's words; a StowlarkError's message
/// with what the error itself said and its suggested fix; a sentence for each of the creation
/// guard's refusals (never their bare names); else the error's own description.
std::string creationFailureSentence(const std::exception_ptr& failure);

/// detailSentence quotes what a failing service said.
std::string detailSentence(const std::string& detail);

} // namespace stowlark
