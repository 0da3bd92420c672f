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

/// Judgement is what a setup screen shows and uses for one typed path.
struct Judgement {
    /// path is the text to store: trimmed, "~" expanded, standardized; empty when nothing
    /// but blanks was typed or the path was refused.
    std::string path;
    /// refusal is notAbsoluteMessage when the typed text is not an absolute path.
    std::optional<std::string> refusal;
    /// verdict is the safety verdict on path; absent when path is empty.
    std::optional<DestinationSafety::Verdict> verdict;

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

/// judge resolves the typed text and checks the resolved path against the backed-up folders.
Judgement judge(std::string_view typed, const std::vector<std::string>& backedUp,
                const std::filesystem::path& home);

} // namespace TypedDestinationPath

} // namespace stowlark
