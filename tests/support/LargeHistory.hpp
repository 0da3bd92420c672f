#pragma once

#include "core/history/HistoryStore.hpp"
#include "core/model/Identifiers.hpp"
#include "core/model/Repository.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace stowlark::test {

/// LargeHistory is a history database in a temporary folder with 100,000 runs, 20,000
/// checks, 20,000 drills and 200,000 log lines across 10 destinations (or as many as asked
/// for), the size the benchmarks measure the history's readers at.
struct LargeHistory {
    static constexpr int sharedDestinationCount = 10;
    static constexpr int runCount = 100'000;
    static constexpr int checkCount = 20'000;
    static constexpr int drillCount = 20'000;
    static constexpr int logCount = 200'000;

    /// start is the first run's start; runs follow every three minutes, so the history spans
    /// about 208 days and ends at now.
    static inline const Date start = dateFromUnixSeconds(1'600'000'000);
    static inline const Date now = start + std::chrono::minutes(3) * runCount;

    TemporaryFolder folder;
    std::filesystem::path path = folder / "history.sqlite";
    std::vector<RepositoryID> repositories;
    std::unique_ptr<HistoryStore> store;

    /// destination is the index-th destination of the history as a configuration holds it,
    /// its backups kept in folder, with the usual check intervals.
    Repository destination(std::size_t index, const std::filesystem::path& folder) const;

    /// shared is the one history of the process across 10 destinations, built on first use.
    static LargeHistory& shared();

    /// LargeHistory builds the history with its records spread evenly across the destinations.
    explicit LargeHistory(int destinationCount);
};

} // namespace stowlark::test
