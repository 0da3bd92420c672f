/*
 * Checks which refused run lockRefusal offers for the lock's removal. It takes the newer of the
 * last failed backup and the last lock-refused restore in HealthInputs, and offers that run's id
 * only when its refusal came from a stale lock.
 */
#include "app/model/LockRefusal.hpp"

#include "core/model/StowlarkError.hpp"
#include "tests/support/HistoryBuilder.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

const RepositoryID destination;
// A fixed now makes each run's time an exact number of minutes before it.
const Date now = std::chrono::system_clock::from_time_t(1'800'000'000);

// Builds a failed run that started and ended ago before now, carrying the error's code and plain
// English message as its refusal.
RunRecord refused(RunKind kind, const StowlarkError& error, std::chrono::minutes ago) {
    auto run =
        test::HistoryBuilder::run(destination, kind, RunOutcome::failed, now - ago, now - ago);
    run.errorCode = std::string(error.code());
    run.errorDetail = error.plainEnglishMessage();
    return run;
}

StowlarkError lockedBy(double age) {
    LockInfo lock;
    lock.hostname = "other-box";
    lock.age = age;
    return StowlarkError::repositoryLocked(lock);
}

// Only a refusal told as a stale lock offers the lock's removal, whichever run met it: a
// restore too, so that the restore's advice to remove it names a button the card shows.
TEST(LockRefusalTest, TheNewestRefusalByAStaleLockIsOfferedWhateverRunMetIt) {
    // The cases take a lock age of 2 * 3600 as stale and 60 as live.
    const auto stale = lockedBy(2 * 3600);
    const auto live = lockedBy(60);
    struct Case {
        const char* label;
        HealthInputs inputs;
        std::optional<std::string> offered;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing refused", {}, std::nullopt});
    {
        HealthInputs inputs;
        inputs.lastBackupFailure = refused(RunKind::backup, live, std::chrono::minutes(5));
        cases.push_back({"a live lock says to wait", inputs, std::nullopt});
    }
    {
        HealthInputs inputs;
        inputs.lastLockedRestore = refused(RunKind::restore, stale, std::chrono::minutes(5));
        cases.push_back(
            {"a restore refused by a stale lock", inputs, inputs.lastLockedRestore->id});
    }
    {
        HealthInputs inputs;
        inputs.lastBackupFailure = refused(RunKind::backup, stale, std::chrono::minutes(50));
        // The stale backup refusal is older, so the newer restore, refused by a live lock, decides
        // and nothing is offered.
        inputs.lastLockedRestore = refused(RunKind::restore, live, std::chrono::minutes(5));
        cases.push_back({"a newer restore met a live lock", inputs, std::nullopt});
    }
    {
        HealthInputs inputs;
        inputs.lastBackupFailure = refused(RunKind::backup, stale, std::chrono::minutes(5));
        inputs.lastLockedRestore = refused(RunKind::restore, stale, std::chrono::minutes(50));
        cases.push_back({"the newer of two", inputs, inputs.lastBackupFailure->id});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(lockRefusal(c.inputs), c.offered);
    }
}

} // namespace
} // namespace stowlark
