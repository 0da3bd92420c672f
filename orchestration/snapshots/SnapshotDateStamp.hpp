#pragma once

#include "core/system/Date.hpp"

#include <string>
#include <string_view>

namespace stowlark {

/// isSnapshotDateStamp is true for a local snapshot's date stamp: split at "-", empty
/// pieces dropped, exactly four pieces of 4, 2, 2 and 6 decimal digits (2025-03-14-093015).
bool isSnapshotDateStamp(std::string_view text);

/// readSnapshotDate answers the first date stamp written in a snapshot tool's output: four
/// digits, a hyphen, two digits, a hyphen, two digits, a hyphen and six digits. Throws
/// SnapshotError::couldNotParseDate carrying the whole output when none is there.
std::string readSnapshotDate(std::string_view output);

/// snapshotDateStamp writes a date in local time as a date stamp: year, month and day,
/// then hour, minute and second run together.
std::string snapshotDateStamp(Date date);

} // namespace stowlark
