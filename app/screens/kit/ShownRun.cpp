#include "app/screens/kit/ShownRun.hpp"

namespace stowlark {

RunRecord shownRun(RunRecord run) {
    if (run.errorDetail && run.errorDetail->ends_with(']')) {
        const auto opening = run.errorDetail->rfind(" [");
        if (opening != std::string::npos && opening > 0) {
            run.errorDetail->erase(opening);
        }
    }
    return run;
}

} // namespace stowlark
