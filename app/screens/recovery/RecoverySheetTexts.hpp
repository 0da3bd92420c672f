#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// RecoverySheetTexts are the texts and the confirmation rule of the recovery-sheet panel.
namespace RecoverySheetTexts {

inline constexpr std::string_view savedToggle =
    "I have saved this somewhere safe, away from this computer";
inline constexpr std::string_view savedToggleLabel = "Confirm you have saved the recovery sheet";
inline constexpr std::string_view saveFailed = "Could not save the recovery sheet.";
inline constexpr std::string_view printFailed =
    "Could not prepare the recovery sheet for printing.";

/// spokenPassword spells the password for a screen reader: each character a word of its own,
/// "dash" for a hyphen, words joined with single spaces.
std::string spokenPassword(std::string_view password);

/// proposedFileName is the name the save dialog proposes for a destination's recovery sheet;
/// a "/" in the destination's name becomes "-".
std::string proposedFileName(std::string_view repositoryName);

/// withVoidSheets is the failure that left a recovery sheet unused, followed, when the sheet
/// was saved, by a sentence that names each file it was saved to and says it is void: no
/// destination was created with its password.
std::string withVoidSheets(const std::string& failure, const std::vector<std::string>& files);

/// typedLabel is the confirmation field's accessible label: "Type: " and the phrase.
std::string typedLabel();

/// confirmationMatches is true when the typed text, without surrounding spaces and tabs,
/// equals the confirmation phrase ignoring letter case. Whatever it accepts the creation
/// coordinator accepts too, since the coordinator trims more.
bool confirmationMatches(std::string_view typed);

} // namespace RecoverySheetTexts

} // namespace stowlark
