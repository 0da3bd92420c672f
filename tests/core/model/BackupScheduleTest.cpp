/*
 * Checks BackupSchedule's display wording, its automatic flag and its JSON coding, where each
 * schedule is an object with exactly one case-named member that holds an object payload. Each test
 * runs a table of cases under SCOPED_TRACE, so a failure names the case it came from.
 */
#include "core/model/BackupSchedule.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(BackupScheduleTest, DisplayNamesAndAutomaticFlag) {
    struct Case {
        BackupSchedule schedule;
        const char* displayName;
        bool isAutomatic;
    } cases[] = {
        {BackupSchedule::manual(), "Manually", false},
        {BackupSchedule::hourly(), "Every hour", true},
        {BackupSchedule::daily(7, 5), "Daily at 07:05", true},
        {BackupSchedule::daily(23, 0), "Daily at 23:00", true},
        {BackupSchedule::daily(25, 61), "Daily at 25:61", true},
        {BackupSchedule::daily(-1, 123), "Daily at -1:123", true},
        {BackupSchedule::onDestinationConnect(), "When the disk is connected", true},
    };
    // Hour and minute are not range-checked: 25:61 and -1:123 print as given. Zero-filling to two
    // digits turns 7 into 07, but -1 already has two characters and stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayName);
        EXPECT_EQ(c.schedule.displayName(), c.displayName);
        EXPECT_EQ(c.schedule.isAutomatic(), c.isAutomatic);
    }
    // Equality compares the minute as well as the hour, so two daily times one minute apart are
    // different schedules.
    EXPECT_NE(BackupSchedule::daily(7, 5), BackupSchedule::daily(7, 6));
}

TEST(BackupScheduleTest, JsonIsOneCaseMemberAndRoundTrips) {
    struct Case {
        BackupSchedule schedule;
        const char* json;
    } cases[] = {
        {BackupSchedule::manual(), R"({"manual":{}})"},
        {BackupSchedule::hourly(), R"({"hourly":{}})"},
        {BackupSchedule::daily(7, 5), R"({"daily":{"hour":7,"minute":5}})"},
        {BackupSchedule::onDestinationConnect(), R"({"onDestinationConnect":{}})"},
    };
    // Encoding must give exactly this text, and decoding the same text must give back an equal
    // schedule. Daily carries hour and minute, and the other cases carry an empty object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Json(c.schedule).dump(), c.json);
        EXPECT_EQ(Json::parse(c.json).get<BackupSchedule>(), c.schedule);
    }
}

TEST(BackupScheduleTest, DecodingNeedsExactlyOneCaseMemberHoldingAnObject) {
    struct Case {
        const char* label;
        const char* json;
        bool wrongCount;
    } cases[] = {
        {"two cases", R"({"hourly":{},"daily":{"hour":1,"minute":2}})", true},
        {"no case", R"({"weekly":{}})", true},
        {"payload not an object", R"({"manual":true})", false},
        {"daily without minute", R"({"daily":{"hour":1}})", false},
        {"daily with a text hour", R"({"daily":{"hour":"1","minute":2}})", false},
    };
    // Only the miscount cases check the error's kind and text. The other cases only need some
    // DecodingError, and a value that decodes at all counts as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Json::parse(c.json).get<BackupSchedule>();
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            if (c.wrongCount) {
                EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
                EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
            }
        }
    }
    // A payload member the case does not use is ignored, and so is a sibling key that names no
    // case.
    EXPECT_EQ(Json::parse(R"({"manual":{"ignored":1},"other":2})").get<BackupSchedule>(),
              BackupSchedule::manual());
}

} // namespace
} // namespace stowlark
