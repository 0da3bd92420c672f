#include "app/model/AppModel.hpp"

#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <vector>

namespace stowlark::test {
namespace {

using namespace std::chrono_literals;

// AppModelClockSetBackTest runs the schedule of a destination whose history holds a record
// dated ahead of the clock, as one written before the clock was set back does (a clock kept
// in local time beside another system, or corrected by NTP after boot).
class AppModelClockSetBackTest : public ProofFixture {
protected:
    static constexpr RunKind everyKind[] = {RunKind::backup, RunKind::structureCheck,
                                            RunKind::dataCheck, RunKind::restoreDrill};

    // Case is a kind of run whose last record lies ahead, and how long it then waits.
    struct Case {
        const char* what;
        RunKind kind;
        BackupSchedule schedule;
        std::chrono::seconds interval;
        /// failing: the destination holds no backup, so every backup fails and its retry
        /// waits instead of its schedule.
        bool failing = false;
    };

    // record writes a record of the kind, passed or succeeded, finished at `at`.
    static void record(HistoryStore& history, const RepositoryID& id, RunKind kind, Date at) {
        switch (kind) {
        case RunKind::structureCheck:
        case RunKind::dataCheck:
            history.record(HistoryBuilder::check(id, kind, at));
            return;
        case RunKind::restoreDrill:
            history.record(HistoryBuilder::drill(id, at));
            return;
        default:
            history.record(HistoryBuilder::run(id, kind, RunOutcome::succeeded, at, at));
        }
    }

    // failedBackup is a backup that found no backup at the destination, finished at `at`.
    static RunRecord failedBackup(const RepositoryID& id, Date at) {
        auto run = HistoryBuilder::run(id, RunKind::backup, RunOutcome::failed, at, at);
        const auto error = StowlarkError::repositoryNotFound("repo");
        run.errorCode = std::string(error.code());
        run.errorDetail = error.plainEnglishMessage();
        return run;
    }

    // tries is how many runs of the kind the destination has on record, whatever their end.
    static std::size_t tries(const AppModel& model, const RepositoryID& id, RunKind kind) {
        const auto& history = model.history();
        auto count = static_cast<std::size_t>(
            std::ranges::count(history.runs(Date{}, id), kind, &RunRecord::kind));
        if (kind == RunKind::structureCheck || kind == RunKind::dataCheck) {
            count += static_cast<std::size_t>(std::ranges::count(history.verifications(Date{}, id),
                                                                 kind, &VerificationRecord::kind));
        } else if (kind == RunKind::restoreDrill) {
            count += history.drills(Date{}, id).size();
        }
        return count;
    }

    // tick runs the schedule a minute later and waits for what it started to end.
    void tick(AppModel& model) const {
        clock->advance(60);
        model.runScheduledWork();
        ASSERT_TRUE(settle(model));
    }
};

// Each kind of run whose last record lies an hour or a day ahead runs once more, then waits
// its interval: a record ahead never stays the last.
TEST_F(AppModelClockSetBackTest, ARecordAheadOfTheClockMakesOneMoreRunThenItsInterval) {
    // The repository holds a backup for the restore tests to read.
    {
        const auto model = makeModel();
        ASSERT_TRUE(backUp(*model));
    }
    const Case cases[] = {
        {"a scheduled backup", RunKind::backup, BackupSchedule::hourly(), 1h},
        {"a structure check", RunKind::structureCheck, BackupSchedule::manual(), 7 * 24h},
        {"a deep check", RunKind::dataCheck, BackupSchedule::manual(), 30 * 24h},
        {"a restore test", RunKind::restoreDrill, BackupSchedule::manual(), 14 * 24h},
        {"a retry after a failed backup", RunKind::backup, BackupSchedule::hourly(), 1h, true},
    };
    for (const auto& c : cases) {
        for (const auto ahead : {1h, 24h}) {
            SCOPED_TRACE(fmt::format("{}, {} h ahead", c.what, ahead.count()));
            // A destination of its own each time, with a history of its own.
            auto target = destination;
            target.id = RepositoryID::random();
            credentials->setSecret(password, SecretKind::repositoryPassword, target.id);
            if (c.failing) {
                target.backend = RepositoryBackend::localFolder((folder / "empty").string());
                std::filesystem::create_directories(folder / "empty");
            }
            auto documentsHere = documents;
            documentsHere.destinationIDs = {target.id};
            documentsHere.schedule = c.schedule;
            configure({target}, {documentsHere});
            const auto model = makeModel();
            auto& history = model->history();
            const auto now = clock->now();
            // The other kinds have just run; this one last ran long ago, and once more ahead of
            // the clock.
            const auto othersRan = [&] {
                for (const auto kind : everyKind) {
                    if (kind != c.kind) {
                        record(history, target.id, kind, clock->now());
                    }
                }
            };
            othersRan();
            record(history, target.id, c.kind, now - 60 * 24h);
            if (c.failing) {
                history.record(failedBackup(target.id, now + ahead));
            } else {
                record(history, target.id, c.kind, now + ahead);
            }
            const auto before = tries(*model, target.id, c.kind);

            std::vector<Date> ranAt;
            for (int minute = 0; minute < 5; ++minute) {
                const auto count = tries(*model, target.id, c.kind);
                tick(*model);
                if (tries(*model, target.id, c.kind) > count) {
                    ranAt.push_back(clock->now());
                }
            }
            ASSERT_EQ(ranAt.size(), 1u) << "one more run, then none at every tick";

            // Nothing until its interval is over, then the next run. Once the clock reaches the
            // record ahead, that record counts from its own date, so the interval runs from
            // the later of the two.
            const auto due = std::max(ranAt.front(), now + ahead) + c.interval;
            clock->set(due - 2min);
            othersRan();
            tick(*model);
            EXPECT_EQ(tries(*model, target.id, c.kind), before + 1) << "before its interval";
            clock->set(due);
            othersRan();
            tick(*model);
            EXPECT_EQ(tries(*model, target.id, c.kind), before + 2) << "after its interval";
            clock->advance(3600);
        }
    }
}

// A password entered while the clock ran ahead is a mend seen ahead of every failure written
// after the clock was set back: it must not count as a mend of each of them, or every tick
// would try the wrong password again.
TEST_F(AppModelClockSetBackTest, AMendSeenAheadOfTheClockMendsNoFailureAfterIt) {
    credentials->setSecret("wrong horse", SecretKind::repositoryPassword, destination.id);
    const auto model = makeModel();
    record(model->history(), destination.id, RunKind::backup, clock->now() - 60 * 24h);
    const auto setBackTo = clock->now();
    clock->advance(3600);
    model->replacedRepositoryPassword(destination);
    ASSERT_TRUE(settle(*model));
    clock->set(setBackTo);

    const auto before = tries(*model, destination.id, RunKind::backup);
    for (int minute = 0; minute < 5; ++minute) {
        tick(*model);
    }
    EXPECT_EQ(tries(*model, destination.id, RunKind::backup), before + 1);
    const auto last = model->history().lastRun(RunKind::backup, destination.id, clock->now());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->errorCode, std::optional<std::string>("wrong_password"));
}

} // namespace
} // namespace stowlark::test
