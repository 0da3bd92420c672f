/*
 * Checks which sentences notStartedAnnouncements tells, given the outcomes already told, the runs
 * going before, and the model state after. Each case rewrites the outcomes and running activities
 * of one shared state and compares the told list in order.
 */
#include "app/screens/main/NotStartedAnnouncements.hpp"

#include "tests/app/screens/status/AssessedDestinations.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using test::namedDestination;

// A start the user asked for that ran nothing is told once, on each destination it reached, in
// the screens' order; an outcome already told, a run's own end (told with its end) and a
// destination busy with another run tell nothing.
TEST(NotStartedAnnouncementsTest, TellsEachNewRefusalOnceAndNoRunsEnd) {
    const Repository home = namedDestination("Home disk");
    const Repository offsite = namedDestination("Offsite");
    const Date now{};
    // Every outcome carries the same instant, so only the case built from a later time differs
    // from one told before.
    const ActivityOutcome nothing{"No folder is chosen to back up yet.", RunVerdict::notRun, now};
    const ActivityOutcome away{"“Offsite” is not connected.", RunVerdict::notRun, now};
    const ActivityOutcome checked{"Checked the vault.", RunVerdict::passed, now};
    AppModelState after;
    after.repositories = {home, offsite};
    // before and runningBefore are the state when the start was pressed; outcomes and runningAfter
    // are what the model published after it.
    struct Case {
        const char* label;
        ToldOutcomes before;
        RunningActivities runningBefore;
        ToldOutcomes outcomes;
        RunningActivities runningAfter;
        std::vector<std::string> told;
    };
    // In "both refused" the outcomes list Offsite first, yet Home is told first, since the told
    // order follows after.repositories.
    const Case cases[] = {
        {"both refused",
         {},
         {},
         {{offsite.id, away}, {home.id, nothing}},
         {},
         {"“Home disk”: No folder is chosen to back up yet.",
          "“Offsite”: “Offsite” is not connected."}},
        {"told before", {{home.id, nothing}}, {}, {{home.id, nothing}}, {}, {}},
        {"the same sentence, a later press",
         {{home.id, nothing}},
         {},
         {{home.id, {nothing.sentence, RunVerdict::notRun, now + std::chrono::seconds(5)}}},
         {},
         {"“Home disk”: No folder is chosen to back up yet."}},
        {"a run that ended",
         {},
         {{home.id, RepositoryActivity::checking(false)}},
         {{home.id, {"Did not run.", RunVerdict::notRun, now}}},
         {},
         {}},
        {"busy with another run",
         {},
         {},
         {{home.id, nothing}},
         {{home.id, RepositoryActivity::backingUp()}},
         {}},
        {"a run that passed", {}, {}, {{home.id, checked}}, {}, {}},
    };
    // Only lastOutcome and activity are rewritten each time, so no case may depend on repositories
    // changing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        after.lastOutcome = c.outcomes;
        after.activity = c.runningAfter;
        std::vector<std::string> told;
        for (const QString& sentence : notStartedAnnouncements(c.before, c.runningBefore, after)) {
            told.push_back(sentence.toStdString());
        }
        // The vectors are compared whole, so order and duplicates count.
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
} // namespace stowlark
