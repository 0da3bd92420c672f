/*
 * Checks that allCases lists the four schedule choices in a fixed order. It also checks that each
 * choice matches its raw string, its title and the BackupSchedule it writes, and that the schedule
 * maps back to the same choice.
 */
#include "app/screens/sources/ScheduleChoice.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(ScheduleChoiceTest, TheFourChoicesInOrderWithTheirTitlesAndSchedules) {
    struct Case {
        ScheduleChoice choice;
        std::string_view raw;
        QString title;
        BackupSchedule written;
    };
    const Case cases[] = {
        {ScheduleChoice::hourly, "hourly", "Every hour", BackupSchedule::hourly()},
        {ScheduleChoice::daily, "daily", "Every day", BackupSchedule::daily(22, 0)},
        {ScheduleChoice::onConnect, "onConnect", "When the disk is plugged in",
         BackupSchedule::onDestinationConnect()},
        {ScheduleChoice::manual, "manual", "Only when I ask", BackupSchedule::manual()},
    };
    // The cases are indexed alongside allCases, so their order must match it.
    ASSERT_EQ(allCases<ScheduleChoice>().size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(std::string(c.raw));
        EXPECT_EQ(allCases<ScheduleChoice>()[index], c.choice);
        EXPECT_EQ(rawValue(c.choice), c.raw);
        EXPECT_EQ(fromRawValue<ScheduleChoice>(c.raw), c.choice);
        EXPECT_EQ(title(c.choice), c.title);
        EXPECT_EQ(schedule(c.choice), c.written);
        EXPECT_EQ(scheduleChoice(c.written), c.choice);
    }
    // Raw values must match exactly: an empty string, a change of case, a trailing space, the
    // schedule's own name or an unknown word each give nullopt.
    for (const char* other : {"", "Hourly", "daily ", "onDestinationConnect", "weekly"}) {
        EXPECT_EQ(fromRawValue<ScheduleChoice>(other), std::nullopt) << other;
    }
    // Daily at 09:30 still maps back to the daily choice, though choosing daily writes 22:00; the
    // kind of schedule picks the choice, not its time.
    EXPECT_EQ(scheduleChoice(BackupSchedule::daily(9, 30)), ScheduleChoice::daily);
}

} // namespace
} // namespace stowlark
