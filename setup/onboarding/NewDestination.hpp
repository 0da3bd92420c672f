#pragma once

#include "core/model/Repository.hpp"

#include <string>

namespace stowlark {

/// newDestination is a destination as setup adds it, made here or connected: not paused,
/// structure checks every 7 days, read-data checks every 30 days over 5 per cent of the data,
/// restore drills of 12 files every 30 days; a new identifier and the current time.
Repository newDestination(std::string name, RepositoryBackend backend);

} // namespace stowlark
