#include "proof/timeline/ProofTimelineReading.hpp"

#include "core/history/HistoryStore.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

// Berlin's clocks went forward on 2024-03-31, inside the window, so one day is 23 hours long.
const Calendar berlin("Europe/Berlin");
// 2024-04-12T09:30:00Z
const Date now = dateFromUnixSeconds(1'712'914'200);
const Date since = berlin.addingDays(-30, now).value();

const RepositoryID first = RepositoryID::random();
const RepositoryID second = RepositoryID::random();
const RepositoryID idle = RepositoryID::random();
// removed has records but is no longer among the destinations.
const RepositoryID removed = RepositoryID::random();

/// varied records runs, checks and drills of every kind and outcome over about 40 days, spread
/// by a fixed sequence over the destinations and the hours, some right at the window's start
/// and at midnights.
void recordVaried(HistoryStore& history) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 8) % below;
    };
    const RepositoryID owners[] = {first, second, removed, first, second};
    const Date oldest = now - 40 * 24h;
    const auto moment = [&] { return oldest + std::chrono::minutes(next(40 * 24 * 60 + 60)); };
    for (int index = 0; index < 600; ++index) {
        const auto& owner = owners[next(5)];
        const auto kind = allRunKinds[next(allRunKinds.size())];
        const auto outcome = allRunOutcomes[next(allRunOutcomes.size())];
        const Date finished = moment();
        auto run = HistoryBuilder::run(owner, kind, outcome, finished - 20min, finished);
        run.bytesAdded = next(1'000'000);
        history.record(run);
    }
    for (int index = 0; index < 150; ++index) {
        const auto kind = next(2) == 0 ? RunKind::structureCheck : RunKind::dataCheck;
        history.record(HistoryBuilder::check(owners[next(5)], kind, moment(), next(4) != 0));
        history.record(HistoryBuilder::drill(owners[next(5)], moment(), next(3) != 0));
    }
    // Restore tests that compared nothing: neither passed nor failed.
    for (int index = 0; index < 20; ++index) {
        auto drill = HistoryBuilder::drill(owners[next(5)], moment(), false);
        drill.filesTested = drill.filesMatched = drill.filesMismatched = 0;
        history.record(drill);
    }
    const Date midnight = berlin.startOfDay(now - 3 * 24h);
    for (const Date edge : {since, midnight, midnight - 1ms, now}) {
        history.record(
            HistoryBuilder::run(first, RunKind::backup, RunOutcome::failed, edge - 1h, edge));
        history.record(HistoryBuilder::check(second, RunKind::structureCheck, edge));
        history.record(HistoryBuilder::drill(first, edge, false));
    }
}

/// readWhole lays out the timelines from the records read whole, as the model did before it
/// read them in outline: the window's runs of every destination at once, each destination's
/// checks and drills on their own, any read that fails counting as empty.
ProofTimelines readWhole(const HistoryStore& history, const std::vector<RepositoryID>& ids,
                         std::int64_t dayCount) {
    const auto orEmpty = [](auto read) -> decltype(read()) {
        try {
            return read();
        } catch (const std::exception&) {
            return {};
        }
    };
    auto runs = orEmpty([&] { return history.runs(since, std::nullopt); });
    std::unordered_map<std::string, std::vector<RunRecord>> runsOf;
    for (const auto& id : ids) {
        runsOf[id.description()];
    }
    std::erase_if(runs, [&](const RunRecord& run) {
        const auto found = runsOf.find(run.repositoryID);
        if (found == runsOf.end()) {
            return true;
        }
        found->second.push_back(run);
        return false;
    });
    ProofTimelines whole;
    std::vector<VerificationRecord> allChecks;
    std::vector<DrillRecord> allDrills;
    for (const auto& id : ids) {
        const auto checks = orEmpty([&] { return history.verifications(since, id); });
        const auto drills = orEmpty([&] { return history.drills(since, id); });
        allChecks.insert(allChecks.end(), checks.begin(), checks.end());
        allDrills.insert(allDrills.end(), drills.begin(), drills.end());
        whole.byDestination[id] =
            ProofTimeline::build(runsOf[id.description()], checks, drills, dayCount, berlin, now);
    }
    whole.overall = ProofTimeline::build(runs, allChecks, allDrills, dayCount, berlin, now);
    return whole;
}

std::int64_t backupDays(const ProofTimeline& timeline) {
    return std::count_if(timeline.days().begin(), timeline.days().end(), [](const auto& day) {
        return day.backup != ProofTimeline::DayBackup::none;
    });
}

std::int64_t sum(const ProofTimeline& timeline, std::int64_t ProofTimeline::Day::*field) {
    std::int64_t total = 0;
    for (const auto& day : timeline.days()) {
        total += day.*field;
    }
    return total;
}

// The timelines read in outline are those of the records read whole, over a varied history,
// for every destination and all together, also where a damaged row makes a part unreadable:
// a damaged run leaves every timeline without runs, a damaged check or drill only its own
// destination's checks or drills, and none those of a destination no longer listed.
TEST(ProofTimelineReadingTest, LaysOutWhatTheWholeRecordsGive) {
    using Check = std::function<void(const ProofTimelines&)>;
    struct Case {
        const char* name;
        std::vector<RepositoryID> destinations;
        std::int64_t dayCount;
        /// damage is SQL run on the history after the records are written; empty for none.
        std::string damage;
        Check check;
    };
    const auto id = [](const RepositoryID& repository) {
        return "'" + repository.description() + "'";
    };
    const Case cases[] = {
        {"the varied history",
         {first, second, idle},
         30,
         "",
         [](const ProofTimelines& read) {
             EXPECT_GT(backupDays(read.byDestination.at(first)), 10);
             EXPECT_GT(sum(read.overall, &ProofTimeline::Day::checks), 10);
             EXPECT_GT(sum(read.overall, &ProofTimeline::Day::drillsFailed), 3);
             EXPECT_GT(sum(read.overall, &ProofTimeline::Day::drillsInconclusive), 3);
             EXPECT_EQ(backupDays(read.byDestination.at(idle)), 0);
         }},
        {"a destination listed twice", {first, second, first}, 30, "", {}},
        {"a one-day window", {first, second}, 1, "", {}},
        {"no window",
         {first, second},
         0,
         "",
         [](const ProofTimelines& read) { EXPECT_TRUE(read.overall.days().empty()); }},
        {"no destinations",
         {},
         30,
         "",
         [](const ProofTimelines& read) { EXPECT_EQ(backupDays(read.overall), 0); }},
        {"a run of a removed destination of an unknown kind",
         {first, second},
         30,
         "UPDATE run SET kind = 'sync' WHERE rowid = (SELECT rowid FROM run WHERE repositoryID = " +
             id(removed) + " AND finishedAt >= '2024-04-01' LIMIT 1)",
         [](const ProofTimelines& read) { EXPECT_EQ(backupDays(read.overall), 0); }},
        {"a check whose start is not a date",
         {first, second},
         30,
         "UPDATE verification SET startedAt = 'yesterday' WHERE rowid = (SELECT rowid FROM "
         "verification WHERE repositoryID = " +
             id(second) + " AND finishedAt >= '2024-04-01' LIMIT 1)",
         [](const ProofTimelines& read) {
             EXPECT_EQ(sum(read.byDestination.at(second), &ProofTimeline::Day::checks), 0);
             EXPECT_GT(sum(read.byDestination.at(first), &ProofTimeline::Day::checks), 0);
         }},
        {"a check of a removed destination whose start is not a date",
         {first, second},
         30,
         "UPDATE verification SET startedAt = 'yesterday' WHERE rowid = (SELECT rowid FROM "
         "verification WHERE repositoryID = " +
             id(removed) + " AND finishedAt >= '2024-04-01' LIMIT 1)",
         [](const ProofTimelines& read) {
             EXPECT_GT(sum(read.byDestination.at(first), &ProofTimeline::Day::checks), 0);
             EXPECT_GT(sum(read.byDestination.at(second), &ProofTimeline::Day::checks), 0);
         }},
        {"a drill whose start is not a date",
         {first, second},
         30,
         "UPDATE drill SET startedAt = 'yesterday' WHERE rowid = (SELECT rowid FROM drill "
         "WHERE repositoryID = " +
             id(first) + " AND finishedAt >= '2024-04-01' LIMIT 1)",
         [](const ProofTimelines& read) {
             EXPECT_EQ(sum(read.byDestination.at(first), &ProofTimeline::Day::drills), 0);
             EXPECT_GT(sum(read.byDestination.at(second), &ProofTimeline::Day::drills), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TemporaryFolder folder;
        const auto path = folder / "history.sqlite";
        HistoryStore history(path);
        recordVaried(history);
        if (!c.damage.empty()) {
            SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
            ASSERT_EQ(database.exec(c.damage), 1);
        }
        const auto whole = readWhole(history, c.destinations, c.dayCount);
        const auto outlined =
            readProofTimelines(history, c.destinations, since, c.dayCount, berlin, now);
        EXPECT_EQ(outlined.overall, whole.overall);
        ASSERT_EQ(outlined.byDestination.size(), whole.byDestination.size());
        for (const auto& [destination, timeline] : whole.byDestination) {
            SCOPED_TRACE(destination.description());
            ASSERT_TRUE(outlined.byDestination.contains(destination));
            EXPECT_EQ(outlined.byDestination.at(destination), timeline);
        }
        if (c.check) {
            c.check(outlined);
        }
    }
}

} // namespace
} // namespace stowlark
