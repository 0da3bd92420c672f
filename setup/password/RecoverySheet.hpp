#pragma once

#include "core/system/Date.hpp"

#include <string>

namespace stowlark {

/// RecoverySheet shows a new destination's generated password once, with what is needed to
/// find and open the backup without Stowlark.
struct RecoverySheet {
    std::string repositoryName;
    std::string backendKind;
    std::string resticLocation;
    std::string password;
    Date createdAt{};
    std::string resticVersion;
    /// hostName is this computer's name, under which restic keeps its versions.
    std::string hostName;

    bool operator==(const RecoverySheet&) const = default;

    /// plainText is the sheet as lines of text; its shell commands can be pasted as printed.
    std::string plainText() const;
};

} // namespace stowlark
