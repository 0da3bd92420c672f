#include "app/screens/log/LogContent.hpp"

#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

const Date at = dateFromUnixSeconds(1'800'000'000 + 7 * 3600 + 5 * 60 + 9); // 15:05:09 UTC

QString plainSpaces(QString text) {
    return text.replace(QChar(0x202f), QLatin1Char(' '));
}

TEST(LogContentTest, TheLevelsOfThePickerGoFromEverythingToErrorsOnly) {
    const auto& choices = logLevelChoices();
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
        EXPECT_EQ(plainSpaces(row.accessibleLabel), QString::fromUtf8(c.label));
    }
}

} // namespace
} // namespace stowlark
