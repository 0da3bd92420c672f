/*
 * Swaps a run's error detail for its error sentence, for screens.
 */
#include "app/screens/kit/ShownRun.hpp"

namespace stowlark {

RunRecord shownRun(RunRecord run) {
    run.errorDetail = run.errorSentence();
    return run;
}

} // namespace stowlark
