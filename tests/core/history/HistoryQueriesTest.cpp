#include "core/history/HistoryQueries.hpp"

#include "core/history/HistoryStore.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace stowlark {
namespace {

// planOf is SQLite's plan for a statement, one step a line, its parameters unbound.
std::vector<std::string> planOf(SQLite::Database& database, const std::string& sql) {
    SQLite::Statement explain(database, "EXPLAIN QUERY PLAN " + sql);
    std::vector<std::string> steps;
    while (explain.executeStep()) {
        steps.push_back(explain.getColumn(3).getString());
    }
    return steps;
}

bool usesIndex(const std::vector<std::string>& steps, const std::string& index) {
    const auto named = "INDEX " + index;
    return std::any_of(steps.begin(), steps.end(), [&](const std::string& step) {
        const auto at = step.find(named);
        return at != std::string::npos &&
               (at + named.size() == step.size() || step[at + named.size()] == ' ');
    });
}

std::string joined(const std::vector<std::string>& steps) {
    std::string text;
    for (const auto& step : steps) {
        text += step + "\n";
    }
    return text;
}

// Every statement of the store reads through the index that matches its filter and order,
// so that none walks a whole table or sorts what an index already holds in order. SQLite
// plans the same without statistics whatever the table holds, so an empty database shows the
// plans of a full one.
TEST(HistoryQueriesTest, EveryQueryUsesTheIndexOfItsFilterAndOrder) {
    test::TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    HistoryStore store(path);
    SQLite::Database database(path.string());

    const std::string levelAt = "logEntry_on_level_at";
    const std::map<std::string, std::string> indexOf = {
        {"recent runs of all destinations", "run_on_startedAt"},
        {"recent runs of one destination", "run_on_repositoryID_startedAt"},
        {"runs since of all destinations", "run_on_finishedAt"},
        {"runs since of one destination", "run_on_repositoryID_finishedAt"},
        {"count of runs since of all destinations", "run_on_finishedAt"},
        {"count of runs since of one destination", "run_on_repositoryID_finishedAt"},
        {"checks since of all destinations", "verification_on_finishedAt_covering"},
        {"checks since of one destination", "verification_on_repositoryID_finishedAt"},
        {"count of checks since of all destinations", "verification_on_finishedAt_covering"},
        {"count of checks since of one destination", "verification_on_repositoryID_finishedAt"},
        {"drills since of all destinations", "drill_on_finishedAt_covering"},
        {"drills since of one destination", "drill_on_repositoryID_finishedAt"},
        {"count of drills since of all destinations", "drill_on_finishedAt_covering"},
        {"count of drills since of one destination", "drill_on_repositoryID_finishedAt"},
        {"run outlines since", "run_on_finishedAt"},
        {"check outlines since", "verification_on_finishedAt_covering"},
        {"drill outlines since", "drill_on_finishedAt_covering"},
        {"last successful backup", "run_on_repositoryID_kind_finishedAt_succeeded"},
        {"last run of a kind", "run_on_repositoryID_kind_finishedAt"},
        {"last ended run of a kind", "run_on_repositoryID_kind_finishedAt"},
        {"last failure of a kind", "run_on_repositoryID_kind_errorCode_finishedAt_failed"},
        {"last check of a kind", "verification_on_repositoryID_kind_finishedAt"},
        {"last check that found damage", "verification_on_repositoryID_kind_finishedAt_damaged"},
        {"last check of a subset", "verification_on_repositoryID_kind_dataSubset_finishedAt"},
        {"newest checks", "verification_on_repositoryID_finishedAt"},
        {"newest drills", "drill_on_repositoryID_finishedAt"},
        {"log lines from debug", "logEntry_on_at"},
        {"log lines from debug since a date", "logEntry_on_at"},
        {"log lines from info", levelAt},
        {"log lines from info since a date", levelAt},
        {"log lines from warning", levelAt},
        {"log lines from warning since a date", levelAt},
        {"log lines from error", levelAt},
        {"log lines from error since a date", levelAt},
        {"log lines of a destination in a window", "logEntry_on_at"},
        {"consecutive failures", "run_on_repositoryID_kind_finishedAt"},
        {"run count", "run_on_finishedAt"},
        {"prune runs", "run_on_finishedAt"},
        {"prune log lines", "logEntry_on_at"},
    };
    // The newest runs of all destinations and the newest log lines of every level walk down
    // a time index and stop at the limit; counting every run reads a whole index, and ranking
    // each destination's runs to keep reads every run, sorting within each destination.
    const std::set<std::string> mayScan = {"recent runs of all destinations",
                                           "log lines from debug", "run count", "prune runs"};
    const std::set<std::string> maySort = {"prune runs"};

    for (const auto& query : history::everyQuery()) {
        SCOPED_TRACE(query.name + ": " + query.sql);
        const auto steps = planOf(database, query.sql);
        const auto plan = joined(steps);
        const auto expected = indexOf.find(query.name);
        ASSERT_NE(expected, indexOf.end()) << "a query without an expected plan";
        EXPECT_TRUE(usesIndex(steps, expected->second)) << plan;
        for (const auto& step : steps) {
            // Not even the statements that may scan read a table without an index.
            const bool scan = step.starts_with("SCAN ");
            EXPECT_FALSE(scan && !step.starts_with("SCAN (") &&
                         step.find(" USING ") == std::string::npos)
                << plan;
            EXPECT_FALSE(scan && !mayScan.contains(query.name)) << plan;
            EXPECT_FALSE(step.find("TEMP B-TREE") != std::string::npos &&
                         !maySort.contains(query.name))
                << plan;
        }
    }
    EXPECT_EQ(history::everyQuery().size(), indexOf.size());
}

// The last records as of a moment walk down the same index as the plain ones, from that
// moment on.
TEST(HistoryQueriesTest, AsOfQueriesUseTheIndexOfTheirPlainQuery) {
    test::TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    HistoryStore store(path);
    SQLite::Database database(path.string());
    const struct {
        std::string sql;
        std::string index;
    } queries[] = {
        {history::lastSuccessfulBackupQuery(), "run_on_repositoryID_kind_finishedAt_succeeded"},
        {history::lastOfKindQuery<RunRecord>(), "run_on_repositoryID_kind_finishedAt"},
        {history::lastOfKindQuery<VerificationRecord>(),
         "verification_on_repositoryID_kind_finishedAt"},
        {history::newestOfDestinationQuery<DrillRecord>(), "drill_on_repositoryID_finishedAt"},
    };
    for (const auto& [sql, index] : queries) {
        const auto asOf = history::asOfQuery(sql);
        SCOPED_TRACE(asOf.sql);
        // Numbered after every parameter of the plain query, which keep their numbers.
        EXPECT_NE(asOf.sql.find("WHERE repositoryID = ?1 AND "), std::string::npos);
        EXPECT_NE(
            asOf.sql.find(fmt::format("finishedAt <= ?{} ORDER BY finishedAt DESC", asOf.moment)),
            std::string::npos);
        SQLite::Statement statement(database, asOf.sql);
        EXPECT_EQ(statement.getBindParameterCount(), asOf.moment);
        const auto steps = planOf(database, asOf.sql);
        EXPECT_TRUE(usesIndex(steps, index)) << joined(steps);
        EXPECT_EQ(joined(steps).find("TEMP B-TREE"), std::string::npos) << joined(steps);
        EXPECT_EQ(joined(steps).find("SCAN "), std::string::npos) << joined(steps);
    }
    EXPECT_THROW(history::asOfQuery(history::runCountQuery()), std::logic_error);
}

} // namespace
} // namespace stowlark
