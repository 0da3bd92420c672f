#pragma once

#include <cstdint>

namespace stowlark {

/// isProcessAlive tells whether a process with the identifier exists on this computer: signal
/// 0 reaches it, or is refused only for lack of permission. An identifier of 0 or less is never
/// probed (kill would address a process group or every process) and, like one beyond the
/// system's range, reads as not alive. Safe from any thread.
bool isProcessAlive(std::int64_t processID);

} // namespace stowlark
