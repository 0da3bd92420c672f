#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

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

/// creationFailureLogLine is the Log's line for a destination that could not be set up in the
/// folder. The Log keeps no location in the clear, and a path it keeps as a placeholder reads
/// as nothing: the folder, where restic's words name it, is called the destination's folder,
/// and a recovery sheet saved for it is named by its file name alone.
std::string creationFailureLogLine(std::string_view name, std::string sentence,
                                   const std::string& folder,
                                   const std::vector<std::string>& savedSheets = {});

} // namespace stowlark
