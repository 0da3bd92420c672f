#pragma once

#include <string>

namespace stowlark {

/// durationPhrase writes an age for the health texts: "a moment" under two minutes, then
/// whole minutes, hours, days, weeks (from 14 days) and 30-day months (from 60 days), each
/// truncated ("2 hours", "1 day").
std::string durationPhrase(double seconds);

} // namespace stowlark
