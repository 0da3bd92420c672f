/*
 * Checks the recent-activity content of the status screen. groupRunsByDay sorts newest-first runs
 * into titled local days and caps how many are listed. destinationName decides when a run shows
 * which destination it belonged to. recentActivityRow turns one run into its mark, sentence,
 * relative time and accessible label. The fixture pins the locale and the time zone and uses a
 * calendar in that same zone, so day boundaries, dates and wording come out the same on any
 * machine.
 */
#include "app/screens/status/RecentActivityContent.hpp"

#include "core/system/Calendar.hpp"
#include "tests/app/screens/status/AssessedDestinations.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

// New York leaves daylight saving time at 02:00 on 1 November 2026: that day lasts 25 hours,
// from 04:00 UTC to 05:00 UTC the next day.
const Date now = dateFromUnixSeconds(1'793'631'600); // 2 Nov 2026, 10:00 EST

// Named so the timestamps in the tables below read as instants in UTC seconds.
Date utc(double seconds) {
    return dateFromUnixSeconds(seconds);
}

// Makes a backup run with a chosen ID to match in expectations. By default it belongs to a fresh
// random destination and succeeded.
RunRecord backup(const std::string& id, Date startedAt, Date finishedAt,
                 const RepositoryID& repository = RepositoryID::random(),
                 RunOutcome outcome = RunOutcome::succeeded) {
    auto run = HistoryBuilder::run(repository, RunKind::backup, outcome, startedAt, finishedAt);
    run.id = id;
    return run;
}

// Lists run IDs in order, so ElementsAre checks both which runs a group holds and their order.
std::vector<std::string> idsOf(const std::vector<RunRecord>& runs) {
    std::vector<std::string> ids;
    for (const RunRecord& run : runs) {
        ids.push_back(run.id);
    }
    return ids;
}

class RecentActivityContentTest : public testing::Test {
protected:
    test::PinnedLocale locale_{"en_US", "America/New_York"};
    Calendar calendar_{"America/New_York"};
};

TEST_F(RecentActivityContentTest, RunsAreGroupedByTheLocalDayTheyFinishedAcrossAClockChange) {
    // Relative to now at 10:00 EST, the run listed as across midnight started 10 h 10 min earlier,
    // at 23:50 yesterday, and finished 9 h 50 min earlier, at 00:10 today.
    const std::vector<RunRecord> newestFirst{
        backup("today", utc(1'793'627'700), utc(1'793'628'000)), // 09:00 EST
        // Started before midnight, finished after it: listed under the day it finished.
        backup("across midnight", utc(1'793'595'000), utc(1'793'596'200)),
        backup("late yesterday", utc(1'793'593'500), utc(1'793'593'800)), // 23:30 EST
        // 00:30 EDT on the 25-hour day: a day of 24 hours back from midnight would miss it.
        backup("early yesterday", utc(1'793'507'100), utc(1'793'507'400)),
        backup("day before", utc(1'793'503'500), utc(1'793'503'800)), // 31 Oct, 23:30 EDT
        // A long run started earliest, finished today: its day was met first, so it joins it.
        backup("long run", utc(1'793'400'000), utc(1'793'624'400)),
    };
    // Groups are titled Today, Yesterday or a dated day, and runs keep their input order within
    // each. The long run, listed last, lands after the two other Today runs rather than opening a
    // fourth group.
    const auto groups = groupRunsByDay(newestFirst, calendar_, now);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].title, QStringLiteral("Today"));
    EXPECT_THAT(idsOf(groups[0].runs),
                testing::ElementsAre("today", "across midnight", "long run"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Yesterday"));
    EXPECT_THAT(idsOf(groups[1].runs), testing::ElementsAre("late yesterday", "early yesterday"));
    EXPECT_EQ(groups[2].title, QStringLiteral("Oct 31, 2026"));
    EXPECT_THAT(idsOf(groups[2].runs), testing::ElementsAre("day before"));
}

TEST_F(RecentActivityContentTest, OnlyTheEightNewestRunsAreShown) {
    // Each run finishes ten minutes before the previous one, counting back from now. The counts
    // cover none, one, exactly eight, one past the cap and far past it.
    for (const std::size_t count : {0U, 1U, 8U, 9U, 100U}) {
        SCOPED_TRACE(count);
        std::vector<RunRecord> runs;
        for (std::size_t index = 0; index < count; ++index) {
            const Date finished = now - std::chrono::minutes(10 * index);
            runs.push_back(backup(std::to_string(index), finished - 1min, finished));
        }
        std::size_t shown = 0;
        std::vector<std::string> ids;
        for (const auto& group : groupRunsByDay(runs, calendar_, now)) {
            shown += group.runs.size();
            const auto own = idsOf(group.runs);
            ids.insert(ids.end(), own.begin(), own.end());
        }
        // Whatever the count, no more than eight runs are listed across all groups. The last one
        // listed is index 7, so the eight kept are the first eight of the newest-first input.
        EXPECT_EQ(shown, std::min<std::size_t>(count, 8));
        if (count >= 8) {
            EXPECT_EQ(ids.back(), "7");
        }
    }
}

TEST_F(RecentActivityContentTest, DestinationNamesAreShownOnlyAmongSeveralKnownDestinations) {
    const auto home = test::namedDestination("Home disk");
    const auto office = test::namedDestination("Office");
    const auto removed = test::namedDestination("Old disk");
    auto lowerCase = backup("lower", now, now, home.id);
    // Lower-cases a known destination's ID in a copy of the run. The table expects no name for it,
    // so the ID must match exactly, case included.
    std::string text = lowerCase.repositoryID;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    lowerCase.repositoryID = text;
    // A name appears only when more than one destination is configured and the run's ID matches
    // one of them. A run whose destination is no longer configured gets none.
    const struct {
        const char* label;
        std::vector<Repository> repositories;
        RunRecord run;
        std::optional<QString> expected;
    } cases[] = {
        {"one destination", {home}, backup("a", now, now, home.id), std::nullopt},
        {"two destinations",
         {home, office},
         backup("b", now, now, office.id),
         QStringLiteral("Office")},
        {"a destination since removed",
         {home, office},
         backup("c", now, now, removed.id),
         std::nullopt},
        {"an identifier not in upper case", {home, office}, lowerCase, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(destinationName(c.run, c.repositories), c.expected);
    }
}

TEST_F(RecentActivityContentTest, RowsMarkTheOutcomeAndReadTheDatedSentence) {
    const auto home = test::namedDestination("Home disk");
    const auto office = test::namedDestination("Office");
    auto omitted =
        backup("omitted", now - 2h, now - 1h, home.id, RunOutcome::succeededWithOmissions);
    // With omissions the run still counts as a success, with a green check. Its sentence gives the
    // omitted count in the singular.
    omitted.omittedItemCount = 1;
    auto failedRestore =
        HistoryBuilder::run(home.id, RunKind::restore, RunOutcome::failed, now - 3h, now - 20s);
    failedRestore.errorDetail = "The folder could not be written.";
    auto lockedKeyring = HistoryBuilder::run(home.id, RunKind::structureCheck, RunOutcome::failed,
                                             now - 2h, now - 1h);
    // The failed structure check carries an error code and a detail. The expected row reads as
    // could not run and quotes the detail verbatim.
    lockedKeyring.errorCode = "keyring_unavailable";
    lockedKeyring.errorDetail = "Stowlark could not read this destination's password from your "
                                "keyring, so the backup was not opened.";
    // A stopped run and one that could not run found no problem: marked apart from a failure.
    const QColor green = QColor::fromRgbF(0.13f, 0.55f, 0.29f);
    const QColor red = QColor::fromRgbF(0.78f, 0.16f, 0.16f);
    const QColor grey(107, 112, 120);
    const struct {
        const char* label;
        std::vector<Repository> repositories;
        RunRecord run;
        const char* symbol;
        QColor colour;
        const char* sentence;
        const char* when;
        const char* accessibleLabel;
    } cases[] = {
        {"skipped files still succeed",
         {home},
         omitted,
         "checkmark.circle.fill",
         green,
         "Backed up, but 1 file could not be read and is not in it.",
         "1 hr. ago",
         "Backup Nov 2, 2026, but 1 file could not be read and is not in it."},
        {"a failed backup without a detail",
         {home, office},
         backup("failed", now - 3h, now - 2h, home.id, RunOutcome::failed),
         "xmark.circle.fill",
         red,
         "FAILED. See the log for details.",
         "2 hr. ago",
         "Home disk. Backup Nov 2, 2026 FAILED. See the log for details."},
        {"a stopped backup",
         {home},
         backup("stopped", now - 3h, now - 2h, home.id, RunOutcome::canceled),
         "slash.circle",
         grey,
         "Stopped.",
         "2 hr. ago",
         "Backup Nov 2, 2026 was stopped."},
        {"a failed restore just now",
         {home},
         failedRestore,
         "xmark.circle.fill",
         red,
         "Restore FAILED. The folder could not be written.",
         "just now",
         "Restore FAILED. The folder could not be written. Nov 2, 2026."},
        {"a check that could not run",
         {home},
         lockedKeyring,
         "slash.circle",
         grey,
         "Integrity check could not run. Stowlark could not read this destination's password "
         "from your keyring, so the backup was not opened.",
         "1 hr. ago",
         "Integrity check Nov 2, 2026 could not run. Stowlark could not read this destination's "
         "password from your keyring, so the backup was not opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The visible sentence and the spoken label differ in wording and in where the date sits,
        // so both are checked. Only the two-destination case leads its label with the destination
        // name.
        const RecentActivityRow row = recentActivityRow(c.run, c.repositories, now);
        EXPECT_EQ(row.mark.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(row.mark.colour.light, c.colour);
        EXPECT_EQ(row.sentence, QString::fromUtf8(c.sentence));
        EXPECT_EQ(row.when, QString::fromUtf8(c.when));
        EXPECT_EQ(row.accessibleLabel, QString::fromUtf8(c.accessibleLabel));
    }
}

} // namespace
} // namespace stowlark
