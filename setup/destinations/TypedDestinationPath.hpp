#pragma once

#include "setup/destinations/DestinationSafety.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// TypedDestinationPath turns the folder path a user typed or chose for a new destination into
/// the one path that is both judged and stored, so that a blank or relative text never becomes
/// a repository beside the working folder.
namespace TypedDestinationPath {

/// notAbsoluteMessage is what the user sees for a path that does not start at the root.
inline constexpr std::string_view notAbsoluteMessage =
    "Type the folder’s full path, starting with “/” or “~/”.";

/// notAFolderMessage is what the user sees for a path to something that is not a folder:
/// restic could not make a repository there.
inline constexpr std::string_view notAFolderMessage =
    "This is a file, not a folder. Choose a folder, or type the path of a new one.";

/// fileInThePathMessage is what the user sees when a folder on the way is a file, so that
/// the folder could never be made.
inline constexpr std::string_view fileInThePathMessage =
    "Part of this path is a file, not a folder, so the folder cannot be made there.";

/// Judgement is what a setup screen shows and uses for one typed path.
struct Judgement {
    /// path is the text to store: trimmed, "~" expanded, standardized; empty when nothing
    /// but blanks was typed or the path was refused.
    std::string path;
    /// refusal is the sentence of a path that cannot be used whatever the folders backed up:
    /// not absolute, not a folder, or under a file.
    std::optional<std::string> refusal;
    /// verdict is the safety verdict on path; absent when path is empty or refused.
    std::optional<DestinationSafety::Verdict> verdict;
    /// createsFolder is true when nothing exists at path yet: creating the destination makes
    /// the folder.
    bool createsFolder = false;

    /// allowsUse is true when path may become a destination: present, not refused, and its
    /// verdict not a refusal.
    bool allowsUse() const;

    bool operator==(const Judgement&) const = default;
};

/// trimmed removes leading and trailing spaces and tabs; line breaks stay.
std::string_view trimmed(std::string_view typed);

/// resolved is the path to store for the typed text, or nothing when nothing but blanks was
/// typed or the text does not name an absolute path once "~" is expanded.
std::optional<std::string> resolved(std::string_view typed, const std::filesystem::path& home);

/// judge resolves the typed text, refuses what is not or cannot become a folder, and checks
/// the resolved path against the backed-up folders, for a screen with that purpose.
Judgement
judge(std::string_view typed, const std::vector<std::string>& backedUp,
      const std::filesystem::path& home,
      DestinationSafety::Purpose purpose = DestinationSafety::Purpose::newOrExistingBackup);

} // namespace TypedDestinationPath

} // namespace stowlark
