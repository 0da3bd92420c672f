/*
 * Checks the functions that turn log entries into what the log screen shows, without widgets. They
 * cover the four picker choices in order, logRow's time of day, capitalised level, error flag and
 * spoken label, logRows as logRow applied line by line, and newerLogEntries, which takes from a
 * HistoryStore the lines at or above a level that the screen does not show yet. test::PinnedLocale
 * fixes locale and time zone so the formatted times are the same on any machine.
 */
#include "app/screens/log/LogContent.hpp"

#include "core/history/HistoryStore.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

const Date at = dateFromUnixSeconds(1'800'000'000 + 7 * 3600 + 5 * 60 + 9); // 15:05:09 UTC

// Replaces U+202F, the narrow no-break space, with a plain space so expected strings can be
// written with ordinary spaces.
QString plainSpaces(QString text) {
    return text.replace(QChar(0x202f), QLatin1Char(' '));
}

TEST(LogContentTest, TheLevelsOfThePickerGoFromEverythingToErrorsOnly) {
    const auto& choices = logLevelChoices();
    // The order is part of the contract: index 0 shows everything and each later choice shows
    // less.
    ASSERT_EQ(choices.size(), 4U);
    const std::pair<const char*, LogLevel> expected[] = {{"Everything", LogLevel::debug},
                                                         {"Normal", LogLevel::info},
                                                         {"Warnings and errors", LogLevel::warning},
                                                         {"Errors only", LogLevel::error}};
    for (std::size_t index = 0; index < choices.size(); ++index) {
        EXPECT_EQ(choices[index].label, QString::fromUtf8(expected[index].first));
        EXPECT_EQ(choices[index].level, expected[index].second);
    }
}

TEST(LogContentTest, RowsShowTheTimeOfDayTheLevelInCapitalsAndReadAsOneSentence) {
    // In en_US and UTC the 15:05:09 instant formats as the 12-hour time 3:05:09 PM.
    test::PinnedLocale locale("en_US", "UTC");
    const struct {
        LogLevel level;
        const char* shown;
        bool isError;
        const char* label;
    } cases[] = {
        {LogLevel::debug, "DEBUG", false, "debug at 3:05:09 PM: Opened"},
        {LogLevel::warning, "WARNING", false, "warning at 3:05:09 PM: Opened"},
        {LogLevel::error, "ERROR", true, "error at 3:05:09 PM: Opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const LogRow row = logRow(test::HistoryBuilder::logEntry(c.level, at, "Opened"));
        // ICU 72 puts a narrow no-break space before the day period.
        EXPECT_EQ(plainSpaces(row.time), QStringLiteral("3:05:09 PM"));
        EXPECT_EQ(row.level, QString::fromUtf8(c.shown));
        EXPECT_EQ(row.isError, c.isError);
        // The label joins the lowercase level, the time and the message, so a screen reader speaks
        // the row as one phrase.
        EXPECT_EQ(plainSpaces(row.accessibleLabel), QString::fromUtf8(c.label));
    }
}

TEST(LogContentTest, ManyRowsAtOnceAreTheRowsOfEachLine) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        // A German locale and Berlin's zone check that logRows gives the same rows as logRow under
        // settings other than the defaults.
        test::PinnedLocale pinned(locale, "Europe/Berlin");
        std::vector<LogEntry> entries;
        for (const auto level : allLogLevels) {
            entries.push_back(test::HistoryBuilder::logEntry(
                level, at + std::chrono::hours(5 * entries.size()), "Line"));
        }
        const auto rows = logRows(entries);
        ASSERT_EQ(rows.size(), entries.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            EXPECT_EQ(rows[index], logRow(entries[index]));
        }
    }
}

TEST(LogContentTest, NewerLinesAreThoseWrittenSinceTheNewestShownAndNotShownYet) {
    const test::TemporaryFolder folder;
    // The store is a SQLite file inside a temporary folder, so each run starts empty.
    HistoryStore history(folder / "history.sqlite");
    const auto line = [&](LogLevel level, int seconds, const std::string& message) {
        auto entry =
            test::HistoryBuilder::logEntry(level, at + std::chrono::seconds(seconds), message);
        history.record(entry);
        return entry;
    };
    line(LogLevel::info, 0, "old");
    line(LogLevel::warning, 10, "shown in the newest instant");
    // An empty shown list means nothing is on screen yet, so every line at or above info counts as
    // newer: both lines.
    EXPECT_EQ(newerLogEntries(history, LogLevel::info, {}).size(), 2U)
        << "with nothing shown, the newest lines are read";
    // logEntriesShown lists newest first, which is why front() is the warning at plus 10 seconds.
    const auto shown = logEntriesShown(history, LogLevel::info);
    ASSERT_EQ(shown.front().message, "shown in the newest instant");

    // Nothing was written after the shown lines were read, so nothing is newer.
    EXPECT_THAT(newerLogEntries(history, LogLevel::info, shown), testing::IsEmpty());
    // This line has the same timestamp as the newest shown line but is not among the shown ones;
    // it must still be returned, so newness cannot be judged by time alone.
    line(LogLevel::info, 10, "same instant, written later");
    // Debug is below info and must be left out even though it is newer.
    line(LogLevel::debug, 20, "below the level");
    line(LogLevel::error, 30, "newest");
    std::vector<std::string> added;
    for (const LogEntry& entry : newerLogEntries(history, LogLevel::info, shown)) {
        added.push_back(entry.message);
    }
    // Newest first: the error at plus 30 seconds, then the info line at plus 10 seconds; the debug
    // line is absent.
    EXPECT_THAT(added, testing::ElementsAre("newest", "same instant, written later"));
}

} // namespace
} // namespace stowlark
