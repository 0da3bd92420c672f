#pragma once

#include "app/screens/kit/Palette.hpp"
#include "proof/health/HealthState.hpp"

namespace stowlark {

/// tint is the colour of a health state in the light and the dark appearance; passed results
/// use the healthy tint and failed results the failed tint.
const AdaptiveColor& tint(HealthState state);

} // namespace stowlark
