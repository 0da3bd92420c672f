/*
 * Tests runAnnouncements, which compares the activities running before a model change with the
 * model state after it and returns the sentences to speak. It tells each run's start once, a stop
 * request once, and a backup's end by that destination's own BackupEnding. A check or restore
 * test's end is told by its stored outcome, and destinations come in the order of
 * state.repositories. The fixture registers two named destinations. Each test then sets activity,
 * backupEndings or lastOutcome and passes in the RunningActivities from before the change.
 */
#include "app/screens/main/RunAnnouncements.hpp"

#include "tests/app/screens/status/AssessedDestinations.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using test::namedDestination;
using testing::ElementsAre;
using testing::IsEmpty;

// Converts each QString to std::string, keeping the returned order, so ElementsAre checks both the
// wording and the sequence of sentences.
std::vector<std::string> told(const RunningActivities& before, const AppModelState& after) {
    std::vector<std::string> sentences;
    for (const QString& sentence : runAnnouncements(before, after)) {
        sentences.push_back(sentence.toStdString());
    }
    return sentences;
}

class RunAnnouncementsTest : public testing::Test {
protected:
    // Home is listed before offsite; the ordering test relies on this order. A destination missing
    // from this list is never named.
    RunAnnouncementsTest() { state.repositories = {home, offsite}; }

    Repository home = namedDestination("Home disk");
    Repository offsite = namedDestination("Offsite");
    AppModelState state;
};

TEST_F(RunAnnouncementsTest, TellsTheStartOfEachKindOfRunOnce) {
    struct Case {
        const char* label;
        RepositoryActivity activity;
        const char* expected;
    };
    const Case cases[] = {
        {"backup", RepositoryActivity::backingUp(), "Backing up to “Home disk”…"},
        {"check", RepositoryActivity::checking(false), "Checking the vault “Home disk”…"},
        {"check reading data back", RepositoryActivity::checking(true),
         "Reading data back from the vault “Home disk”…"},
        {"check reading all data back", RepositoryActivity::checking(true, true),
         "Reading all stored data back from “Home disk”…"},
        {"restore test", RepositoryActivity::testingRestore(),
         "Testing a restore from “Home disk”…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only home is active, and told receives an empty before, so every case is a fresh start.
        state.activity = {{home.id, c.activity}};
        EXPECT_THAT(told({}, state), ElementsAre(c.expected));
        // Passing the current activity as before mimics the next model change with nothing new in
        // it. No sentence is expected, which shows a start is told only when it first appears.
        EXPECT_THAT(told(state.activity, state), IsEmpty()) << "told again at the next change";
    }
}

TEST_F(RunAnnouncementsTest, ProgressWithinARunTellsNothing) {
    state.activity = {{home.id, RepositoryActivity::backingUp()}};
    // The snapshot is taken before progress changes, so before and after hold the same activity
    // and only fractionComplete differs.
    const RunningActivities running = state.activity;
    for (double fraction : {0.1, 0.5, 0.9}) {
        state.progress[home.id].fractionComplete = fraction;
        EXPECT_THAT(told(running, state), IsEmpty());
    }
}

// Each backup is told by its own verdict, whatever the other destination's backup came to.
TEST_F(RunAnnouncementsTest, TellsHowABackupEndedByItsVerdict) {
    struct Case {
        const char* label;
        RunVerdict verdict;
        const StowlarkError* error;
        std::string expected;
    };
    // The errors live outside the cases because each Case holds only a pointer to one. The notRun
    // sentence ends with the error's own plainEnglishMessage.
    const auto killed = StowlarkError::resticTerminated(9);
    const auto stopped = StowlarkError::canceled();
    const auto missing = StowlarkError::passwordMissing({});
    const Case cases[] = {
        {"finished", RunVerdict::passed, nullptr, "Backup to “Home disk” finished."},
        {"failed", RunVerdict::failed, &killed,
         "Backup to “Home disk” failed: The backup engine was ended before it finished."},
        {"stopped", RunVerdict::stopped, &stopped, "Backup to “Home disk” was stopped."},
        {"no password", RunVerdict::notRun, &missing,
         "Backup to “Home disk” did not run: " + missing.plainEnglishMessage()},
    };
    const RunningActivities running = {{home.id, RepositoryActivity::backingUp()},
                                       {offsite.id, RepositoryActivity::backingUp()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The ending starts with no error and gets one only when a case supplies it, so the
        // finished case covers an ending without an error.
        BackupEnding ending{c.verdict, std::nullopt};
        if (c.error != nullptr) {
            ending.error = *c.error;
        }
        // Offsite's failed ending and the wrongPassword lastError are decoys. Only home's sentence
        // is expected, so neither may leak into home's sentence or be told for offsite.
        state.backupEndings = {{home.id, ending},
                               {offsite.id, {RunVerdict::failed, StowlarkError::canceled()}}};
        state.lastError = StowlarkError::wrongPassword("Offsite");
        // Offsite is still backing up after the change, so its ending is not told yet even though
        // one is recorded.
        state.activity = {{offsite.id, RepositoryActivity::backingUp()}};
        EXPECT_THAT(told(running, state), ElementsAre(c.expected));
    }
}

// Stop is told once as it is asked for, not as a backup that ended and another that started;
// the run's end is told by its verdict as any backup's.
TEST_F(RunAnnouncementsTest, TellsAStopOnceAndTheStoppedBackupsEndByItsVerdict) {
    const RunningActivities running = {{home.id, RepositoryActivity::backingUp()}};
    state.activity = {{home.id, RepositoryActivity::stoppingBackup()}};
    // Going from backingUp to stoppingBackup yields a single stopping sentence, not an end plus a
    // new start.
    EXPECT_THAT(told(running, state), ElementsAre("Stopping the backup to “Home disk”…"));
    const RunningActivities stopping = state.activity;
    EXPECT_THAT(told(stopping, state), IsEmpty()) << "told again at the next change";

    state.activity.clear();
    // Here before holds stoppingBackup rather than backingUp, yet the end is still told from the
    // recorded stopped verdict.
    state.backupEndings = {{home.id, {RunVerdict::stopped, StowlarkError::canceled()}}};
    EXPECT_THAT(told(stopping, state), ElementsAre("Backup to “Home disk” was stopped."));
}

TEST_F(RunAnnouncementsTest, TellsTheOutcomeOfACheckOrRestoreTest) {
    const RunningActivities running = {{offsite.id, RepositoryActivity::checking(true)}};
    // The outcome text is told after the quoted destination name and a colon. It replaces any
    // wording tied to the kind of check that was running.
    state.lastOutcome[offsite.id] = ActivityOutcome{
        "Checked the vault — every file it refers to is present.", RunVerdict::passed, {}};
    EXPECT_THAT(told(running, state),
                ElementsAre("“Offsite”: Checked the vault — every file it refers to is present."));
}

TEST_F(RunAnnouncementsTest, TellsEachDestinationInTheOrderTheScreensListThem) {
    const RunningActivities before = {{home.id, RepositoryActivity::backingUp()}};
    state.activity = {{offsite.id, RepositoryActivity::backingUp()}};
    // Home's ending is default-constructed, and the expected sentence shows that such an ending is
    // told as finished.
    state.backupEndings = {{home.id, {}}};
    EXPECT_THAT(told(before, state),
                ElementsAre("Backup to “Home disk” finished.", "Backing up to “Offsite”…"));
}

TEST_F(RunAnnouncementsTest, ADestinationRemovedMidRunIsNotTold) {
    // Gone is never added to state.repositories, so its disappearance from the running activities
    // tells nothing.
    const Repository gone = namedDestination("Gone");
    const RunningActivities before = {{gone.id, RepositoryActivity::backingUp()}};
    EXPECT_THAT(told(before, state), IsEmpty());
}

} // namespace
} // namespace stowlark
