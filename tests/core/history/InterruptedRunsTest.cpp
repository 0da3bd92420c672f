/*
 * Tests how Stowlark reports runs that a process left open when it ended. The first test pins the
 * wording of interruptedLine for each run kind, with and without a destination name. The second
 * records open runs under a process identity with a different boot ID, and one under the current
 * process. It then calls recordInterruptedRuns with a repository list and checks the closed runs,
 * the Log lines written and the runs still open.
 */
#include "core/history/InterruptedRuns.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "core/model/Uuid.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(InterruptedRunsTest, TheLineNamesTheRunAndItsDestinationAsTheOtherLinesDo) {
    // The last case has an empty destination, and its line drops the quoted name entirely rather
    // than printing empty quotes.
    const struct {
        RunKind kind;
        const char* destination;
        const char* line;
    } cases[] = {
        {RunKind::backup, "Home",
         "Backup of “Home” was interrupted: Stowlark ended before it finished."},
        {RunKind::structureCheck, "Home",
         "Integrity check of “Home” was interrupted: Stowlark ended before it finished."},
        {RunKind::dataCheck, "Home",
         "Deep verification of “Home” was interrupted: Stowlark ended before it finished."},
        {RunKind::restoreDrill, "Home",
         "Restore drill of “Home” was interrupted: Stowlark ended before it finished."},
        {RunKind::restore, "Home",
         "Restore from “Home” was interrupted: Stowlark ended before it finished."},
        {RunKind::backup, "", "Backup was interrupted: Stowlark ended before it finished."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(interruptedLine(c.kind, c.destination), c.line);
    }
}

// Each run a process that ended left open is on record as interrupted and told in the Log,
// under its kind's category, with its destination when it is still set up.
TEST(InterruptedRunsTest, EachInterruptedRunIsToldInTheLogOnce) {
    auto history = HistoryStore::inMemory();
    Repository home;
    home.id = RepositoryID::random();
    home.name = "Home";
    // This ID is never put in the repository list given to recordInterruptedRuns. It stands for a
    // destination no longer set up, so its Log line carries no repository ID and no name.
    const auto removed = RepositoryID::random();
    auto endedProcess = ProcessIdentity::current();
    // A boot ID unlike the current one makes these runs belong to a process that has ended.
    endedProcess.bootID = "a boot before this one";
    const Date start = dateFromUnixSeconds(1'700'000'000);
    const struct {
        RepositoryID repository;
        RunKind kind;
        const char* category;
        std::optional<std::string> logged;
    } cases[] = {
        {home.id, RunKind::backup, "backup", home.id.description()},
        {home.id, RunKind::dataCheck, "verification", home.id.description()},
        {home.id, RunKind::restoreDrill, "drill", home.id.description()},
        {removed, RunKind::backup, "backup", std::nullopt},
    };
    auto startedAt = start;
    for (const auto& c : cases) {
        history.recordOpen({Uuid::random().uuidString(), c.repository.description(), std::nullopt,
                            c.kind, startedAt, endedProcess});
        // Each run starts a minute after the last, so the closed runs and Log lines come out in
        // case order.
        startedAt += std::chrono::minutes(1);
    }
    // This process's own run goes on.
    history.recordOpen({Uuid::random().uuidString(), home.id.description(), std::nullopt,
                        RunKind::backup, startedAt, ProcessIdentity::current()});

    const auto closed = recordInterruptedRuns(history, {home});
    ASSERT_EQ(closed.size(), std::size(cases));
    auto lines = history.logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), std::size(cases));
    // After reversing, lines[i] lines up with cases[i] and closed[i] in the checks below.
    std::reverse(lines.begin(), lines.end());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(closed[i].outcome, RunOutcome::interrupted);
        EXPECT_EQ(lines[i].level, LogLevel::warning);
        EXPECT_EQ(lines[i].category, cases[i].category);
        EXPECT_EQ(lines[i].repositoryID, cases[i].logged);
        EXPECT_EQ(lines[i].message,
                  interruptedLine(cases[i].kind, cases[i].logged ? "Home" : std::string()));
    }
    // Only the current process's own run is left open.
    EXPECT_EQ(history.openRuns().size(), 1U);
    // A second call finds nothing left to close, so no run is told twice.
    EXPECT_TRUE(recordInterruptedRuns(history, {home}).empty());
}

} // namespace
} // namespace stowlark
