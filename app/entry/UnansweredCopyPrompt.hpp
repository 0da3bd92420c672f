#pragma once

namespace stowlark {

/// askToEndUnansweredCopy tells the user, in a window of its own, that Stowlark is already
/// running but does not answer, and asks whether to end that copy and start again or to quit;
/// true for ending it.
bool askToEndUnansweredCopy();

/// tellUnansweredCopyRemains says that the copy that does not answer could not be ended, so
/// this start ends without starting another.
void tellUnansweredCopyRemains();

} // namespace stowlark
