// The history queries the health model runs on every refresh, and the opening of the
// database, on a history of 100,000 runs, 20,000 checks, 20,000 drills and 200,000 log
// lines across 10 destinations. The runs, checks and drills of the last 30 days, the newest
// log lines and each query of a destination's health are measured against a raw SQLite read
// of the same rows through the best index, in the same run, and the ratio is printed; every
// other refresh query should stay under a millisecond.

#include "core/history/HistoryQueries.hpp"
#include "core/history/HistoryStore.hpp"
#include "proof/health/HealthInputs.hpp"

#include "tests/support/LargeHistory.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <string>

namespace stowlark {
namespace {

using test::LargeHistory;

const Date windowStart = LargeHistory::now - std::chrono::days(30);

LargeHistory& history() {
    return LargeHistory::shared();
}

const RepositoryID& destination(benchmark::State& state) {
    return history().repositories[static_cast<std::size_t>(state.range(0))];
}

void BM_OpenDatabase(benchmark::State& state) {
    const auto& path = history().path;
    for (auto _ : state) {
        HistoryStore store(path);
        auto* opened = &store;
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

void BM_RecentRunsOfAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(100, std::nullopt));
    }
}
BENCHMARK(BM_RecentRunsOfAll)->Unit(benchmark::kMillisecond);

// rawRead reads every column of the rows a query selects straight through SQLite's C
// interface, copying nothing: the floor that the store's query is held against. The texts
// bound are the query's parameters in order. Returns the number of rows.
std::int64_t rawRead(sqlite3* database, const char* query,
                     const std::vector<std::string>& parameters) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, query, -1, &statement, nullptr);
    int index = 1;
    for (const auto& parameter : parameters) {
        sqlite3_bind_text(statement, index++, parameter.c_str(), static_cast<int>(parameter.size()),
                          SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(statement);
    std::int64_t rows = 0, sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
                sum += sqlite3_column_int64(statement, column);
            } else {
                const auto* text = sqlite3_column_text(statement, column);
                sum += text ? sqlite3_column_bytes(statement, column) : 0;
            }
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum);
    return rows;
}

using test::secondsSince;

// compareWithRaw times the store's query (returning its rows) against the raw read of the
// same rows (returning their count). The two take turns, so that both meet the same load;
// the ratio of their fastest rounds is the one the machine's noise disturbs least. The raw
// connection gets the store's page cache, so that both read from memory alike.
std::size_t rowsOf(std::size_t rows) {
    return rows;
}

template <typename Record> std::size_t rowsOf(const std::vector<Record>& records) {
    return records.size();
}

template <typename Record> std::size_t rowsOf(const std::optional<Record>& record) {
    return record ? 1 : 0;
}

template <typename StoreQuery, typename RawQuery>
void compareWithRaw(benchmark::State& state, StoreQuery&& storeQuery, RawQuery&& rawQuery) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(history().path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(raw, history::cacheSizePragma(HistoryStore::defaultCacheKiB).c_str(), nullptr,
                 nullptr, nullptr);
    double fastestStore = 1e9, fastestRaw = 1e9, totalStore = 0, totalRaw = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto records = storeQuery();
        const double store = secondsSince(start);
        benchmark::DoNotOptimize(records);
        rows = rowsOf(records);
        start = std::chrono::steady_clock::now();
        if (rawQuery(raw) != static_cast<std::int64_t>(rows)) {
            state.SkipWithError("the raw read found other rows");
            break;
        }
        const double reference = secondsSince(start);
        state.SetIterationTime(store);
        fastestStore = std::min(fastestStore, store);
        fastestRaw = std::min(fastestRaw, reference);
        totalStore += store;
        totalRaw += reference;
    }
    sqlite3_close(raw);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["raw_ms"] = fastestRaw * 1e3;
    state.counters["store_ms"] = fastestStore * 1e3;
    state.counters["ratio"] = fastestStore / fastestRaw;
    state.counters["mean_ratio"] = totalStore / totalRaw;
}

void BM_RunsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->runs(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(raw,
                           "SELECT id, repositoryID, sourceSetID, kind, outcome, startedAt, "
                           "finishedAt, snapshotID, bytesProcessed, bytesAdded, filesNew, "
                           "filesChanged, filesUnmodified, omittedItemCount, usedSnapshot, "
                           "errorCode, errorDetail, attemptCount FROM run INDEXED BY "
                           "run_on_finishedAt WHERE finishedAt >= ?1",
                           {since});
        });
}
BENCHMARK(BM_RunsSinceWindowOfAll)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_LastSuccessfulBackup(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastSuccessfulBackup(destination(state)));
    }
}
BENCHMARK(BM_LastSuccessfulBackup)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ConsecutiveFailureCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->consecutiveFailureCount(destination(state)));
    }
}
BENCHMARK(BM_ConsecutiveFailureCount)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastStructureCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::structureCheck, destination(state)));
    }
}
BENCHMARK(BM_LastStructureCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDataCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::dataCheck, destination(state)));
    }
}
BENCHMARK(BM_LastDataCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDrill(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastDrill(destination(state)));
    }
}
BENCHMARK(BM_LastDrill)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(windowStart, destination(state)));
    }
}
BENCHMARK(BM_VerificationsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->verifications(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(raw,
                           "SELECT id, repositoryID, kind, startedAt, finishedAt, errorCount, "
                           "brokenPacks, dataSubset, passed FROM verification INDEXED BY "
                           "verification_on_finishedAt_covering WHERE finishedAt >= ?1 "
                           "ORDER BY finishedAt DESC",
                           {since});
        });
}
BENCHMARK(BM_VerificationsSinceWindowOfAll)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->drills(windowStart, destination(state)));
    }
}
BENCHMARK(BM_DrillsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->drills(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(
                raw,
                "SELECT id, repositoryID, snapshotID, startedAt, finishedAt, "
                "filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched, "
                "bytesVerified, passed, failureDetail FROM drill INDEXED BY "
                "drill_on_finishedAt_covering WHERE finishedAt >= ?1 ORDER BY finishedAt DESC",
                {since});
        });
}
BENCHMARK(BM_DrillsSinceWindowOfAll)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_LastRunOfKind(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastRun(RunKind::restore, destination(state)));
    }
}
BENCHMARK(BM_LastRunOfKind)->Arg(3)->Unit(benchmark::kMillisecond);

// HealthQuery is one of the queries that read a destination's health, with the raw read of
// the same row through the index that fits it, and through the index it had before that one.
struct HealthQuery {
    const char* name;
    /// destination is the one of the history that holds rows of the query's kind.
    std::size_t destination;
    std::function<std::size_t(const RepositoryID&)> store;
    const char* table;
    const char* index;
    const char* formerIndex;
    const char* condition;
    std::vector<std::string> parameters;
};

const std::vector<HealthQuery>& healthQueries() {
    const auto kind = [](RunKind kind) { return std::string(rawValue(kind)); };
    static const std::vector<HealthQuery> queries = {
        {"last successful backup",
         7,
         [](const RepositoryID& id) { return rowsOf(history().store->lastSuccessfulBackup(id)); },
         "run",
         "run_on_repositoryID_kind_finishedAt_succeeded",
         "run_on_repositoryID_kind_finishedAt",
         "kind = 'backup' AND outcome IN ('succeeded', 'succeededWithOmissions')",
         {}},
        {"last failure of a kind",
         7,
         [](const RepositoryID& id) {
             return rowsOf(
                 history().store->lastFailure(RunKind::restore, damagedDataErrorCode, id));
         },
         "run",
         "run_on_repositoryID_kind_errorCode_finishedAt_failed",
         "run_on_repositoryID_kind_finishedAt",
         "kind = ?2 AND outcome = 'failed' AND errorCode = ?3",
         {kind(RunKind::restore), std::string(damagedDataErrorCode)}},
        {"last run of a kind",
         7,
         [](const RepositoryID& id) {
             return rowsOf(history().store->lastRun(RunKind::restore, id));
         },
         "run",
         "run_on_repositoryID_kind_finishedAt",
         "run_on_repositoryID_kind_finishedAt",
         "kind = ?2",
         {kind(RunKind::restore)}},
        {"last check of a kind",
         4,
         [](const RepositoryID& id) {
             return rowsOf(history().store->lastVerification(RunKind::dataCheck, id));
         },
         "verification",
         "verification_on_repositoryID_kind_finishedAt",
         "verification_on_repositoryID_kind_finishedAt",
         "kind = ?2",
         {kind(RunKind::dataCheck)}},
        {"last check that found damage",
         4,
         [](const RepositoryID& id) {
             return rowsOf(history().store->lastDamageFound(RunKind::dataCheck, id));
         },
         "verification",
         "verification_on_repositoryID_kind_finishedAt_damaged",
         "verification_on_repositoryID_kind_finishedAt",
         "kind = ?2 AND passed = 0 AND brokenPacks != ''",
         {kind(RunKind::dataCheck)}},
        {"last check of a subset",
         4,
         [](const RepositoryID& id) {
             return rowsOf(history().store->lastReading(RunKind::dataCheck, fullDataSubset, id));
         },
         "verification",
         "verification_on_repositoryID_kind_dataSubset_finishedAt",
         "verification_on_repositoryID_kind_finishedAt",
         "kind = ?2 AND dataSubset = ?3",
         {kind(RunKind::dataCheck), std::string(fullDataSubset)}},
        {"last drill",
         4,
         [](const RepositoryID& id) { return rowsOf(history().store->lastDrill(id)); },
         "drill",
         "drill_on_repositoryID_finishedAt",
         "drill_on_repositoryID_finishedAt",
         "1",
         {}},
    };
    return queries;
}

std::string rawHealthQuery(const HealthQuery& query, const char* index) {
    return fmt::format("SELECT * FROM \"{}\" INDEXED BY {} WHERE repositoryID = ?1 AND {} "
                       "ORDER BY finishedAt DESC LIMIT 1",
                       query.table, index, query.condition);
}

// Each query of a destination's health against its floor, for a destination that holds rows
// of its kind: the restores are all destination 7's, the data checks the even ones'. former_ms
// is the raw read through the index the query had before its own, which tests row by row
// what its own index holds.
void BM_HealthQuery(benchmark::State& state) {
    const auto& query = healthQueries()[static_cast<std::size_t>(state.range(0))];
    const auto& id = history().repositories[query.destination];
    state.SetLabel(query.name);
    auto parameters = query.parameters;
    parameters.insert(parameters.begin(), id.description());
    const auto raw = [&](sqlite3* database, const char* index) {
        return rawRead(database, rawHealthQuery(query, index).c_str(), parameters);
    };
    compareWithRaw(
        state, [&] { return query.store(id); },
        [&](sqlite3* database) { return raw(database, query.index); });
    sqlite3* database = nullptr;
    sqlite3_open_v2(history().path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    double former = 1e9;
    for (int round = 0; round < 50; ++round) {
        const auto start = std::chrono::steady_clock::now();
        raw(database, query.formerIndex);
        former = std::min(former, secondsSince(start));
    }
    sqlite3_close(database);
    state.counters["former_ms"] = former * 1e3;
}
BENCHMARK(BM_HealthQuery)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The history screen and the log screen, read when they are shown.
void BM_RecentRunsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(30, destination(state)));
    }
}
BENCHMARK(BM_RecentRunsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(destination(state), 24));
    }
}
BENCHMARK(BM_VerificationsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

// The newest 1,000 log lines from a level up; the raw read walks the index of the level
// asked for, or the time index when every level is admitted.
void BM_LogEntries(benchmark::State& state) {
    const auto level = allLogLevels[static_cast<std::size_t>(state.range(0))];
    compareWithRaw(
        state, [&] { return history().store->logEntries(std::nullopt, level, 1000); },
        [&](sqlite3* raw) {
            if (level == allLogLevels.front()) {
                return rawRead(raw,
                               "SELECT id, at, level, category, message, repositoryID FROM "
                               "logEntry INDEXED BY logEntry_on_at ORDER BY at DESC LIMIT 1000",
                               {});
            }
            return rawRead(raw,
                           "SELECT id, at, level, category, message, repositoryID FROM "
                           "logEntry INDEXED BY logEntry_on_level_at WHERE level = ?1 "
                           "ORDER BY at DESC LIMIT 1000",
                           {std::string(rawValue(level))});
        });
}
BENCHMARK(BM_LogEntries)
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
