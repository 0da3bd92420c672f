#include "setup/diagnostics/UsageEvent.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(UsageEventTest, EventsAreTheirCaseNamesInOrder) {
    std::vector<std::string> names;
    for (const auto event : allCases<UsageEvent>()) {
        names.emplace_back(rawValue(event));
        EXPECT_EQ(fromRawValue<UsageEvent>(names.back()), event);
        EXPECT_EQ(Json(event), names.back());
        EXPECT_EQ(Json(names.back()).get<UsageEvent>(), event);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "backupCompleted", "backupFailed", "restorePerformed", "snapshotBrowsed",
                         "verificationRun", "drillRun", "proofExported", "diagnosticsExported",
                         "destinationAdded", "recoverySheetPrinted", "onboardingCompleted"}));
    EXPECT_EQ(fromRawValue<UsageEvent>("DrillRun"), std::nullopt);
    EXPECT_THROW(Json("drill").get<UsageEvent>(), DecodingError);
}

} // namespace
} // namespace stowlark
