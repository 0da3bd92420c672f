/*
 * Builds the screen-reader sentences for starts that ran nothing. RootView passes in the outcomes
 * and activities it last told, then stores the new ones after each published state.
 */
#include "app/screens/main/NotStartedAnnouncements.hpp"

namespace stowlark {

std::vector<QString> notStartedAnnouncements(const ToldOutcomes& before,
                                             const RunningActivities& runningBefore,
                                             const AppModelState& after) {
    std::vector<QString> sentences;
    // In the order the screens list the destinations.
    for (const Repository& repository : after.repositories) {
        const auto outcome = after.lastOutcome.find(repository.id);
        // Skip a destination with no outcome, an outcome other than notRun, or activity before or
        // after. A run that ended is told by runAnnouncements together with its end.
        if (outcome == after.lastOutcome.end() || outcome->second.verdict != RunVerdict::notRun ||
            runningBefore.contains(repository.id) || after.activity.contains(repository.id)) {
            continue;
        }
        const auto was = before.find(repository.id);
        // An outcome equal to the one told last time is not told again.
        if (was != before.end() && was->second == outcome->second) {
            continue;
        }
        sentences.push_back(QStringLiteral("“") + QString::fromStdString(repository.name) +
                            QStringLiteral("”: ") +
                            QString::fromStdString(outcome->second.sentence));
    }
    return sentences;
}

} // namespace stowlark
