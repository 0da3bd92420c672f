#pragma once

#include <string>

namespace stowlark {

/// formatResticDuration writes a number of seconds as restic's duration text: whole hours
/// as "Nh", else whole minutes as "Nm", else seconds as "Ns", after rounding halves away
/// from zero. A negative or NaN number gives "0s"; one beyond the signed 64-bit range of
/// seconds is held at its largest value.
std::string formatResticDuration(double seconds);

} // namespace stowlark
