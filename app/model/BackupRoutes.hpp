#pragma once

#include "app/model/AppModelState.hpp"

namespace stowlark {

/// backsUpInto is whether this computer backs up into the destination: a source set lists
/// it, or, while there is no source set, it awaits the first one. Any other destination is
/// kept for restoring.
bool backsUpInto(const AppModelState& state, const RepositoryID& destination);

/// awaitsFolders is whether this computer is to back up into the destination but has no
/// folder chosen for it yet.
bool awaitsFolders(const AppModelState& state, const RepositoryID& destination);

/// foldersGoNowhere is whether folders are chosen to back up in a set that goes ahead, yet
/// no destination receives them: every destination there is kept for restoring.
bool foldersGoNowhere(const AppModelState& state);

} // namespace stowlark
