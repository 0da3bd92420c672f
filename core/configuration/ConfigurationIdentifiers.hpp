#pragma once

#include "core/configuration/RepositoryConfiguration.hpp"
#include "core/model/Identifiers.hpp"

#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ReplacedIdentifier is a destination identifier that was not a destination's own, with the
/// new identifiers given in its place, in configuration order. For the nil identifier every
/// destination that held it got a new one; for another identifier the first destination
/// kept it and the later ones got new ones.
struct ReplacedIdentifier {
    RepositoryID shared;
    std::vector<RepositoryID> given;

    bool operator==(const ReplacedIdentifier&) const = default;
};

/// giveOwnIdentifiers gives every destination that holds the nil identifier, or one that an
/// earlier destination holds, a new identifier of its own; a source set that listed the nil
/// identifier lists every destination that held it instead. A source set whose identifier
/// an earlier source set holds gets a new one too (nothing stored refers to a source set's
/// identifier). It returns what it replaced, nothing when every identifier was
/// already its holder's own.
std::vector<ReplacedIdentifier> giveOwnIdentifiers(RepositoryConfiguration& configuration);

/// sharedIdentifier describes the first identifier that two destinations, or two source
/// sets, of the configuration share; nothing when each is its holder's own.
std::optional<std::string> sharedIdentifier(const RepositoryConfiguration& configuration);

} // namespace stowlark
