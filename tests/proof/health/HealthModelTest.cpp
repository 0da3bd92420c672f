/*
 * Pins the health model's enumerations and small accessors: HealthState's raw values, ordering,
 * texts and JSON form, the string names of HealthFinding::Kind, a finding's id and the
 * assessment's healthy test.
 */
#include "proof/health/HealthAssessment.hpp"
#include "proof/health/HealthFinding.hpp"
#include "proof/health/HealthState.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(HealthStateTest, RawValuesOrderTheStatesAndNothingOutsideThemIsAState) {
    EXPECT_EQ(healthStateFromRawValue(4), std::nullopt);
    EXPECT_EQ(healthStateFromRawValue(-1), std::nullopt);
    EXPECT_GT(HealthState::atRisk, HealthState::attention);
    EXPECT_LT(HealthState::atRisk, HealthState::failed);
    // Raw values are expected to run from 0 upward in allCases order, each reading back to its
    // state. The final count of 4, together with 4 being rejected, proves there are exactly four
    // states.
    int expected = 0;
    for (const auto state : allCases<HealthState>()) {
        EXPECT_EQ(rawValue(state), expected);
        EXPECT_EQ(healthStateFromRawValue(expected++), state);
    }
    EXPECT_EQ(expected, 4);
}

TEST(HealthStateTest, TextsOfEachState) {
    struct Case {
        HealthState state;
        const char* displayName;
        const char* symbolName;
        const char* menuBarSymbolName;
    } cases[] = {
        {HealthState::healthy, "Healthy", "checkmark.circle.fill", "checkmark.shield"},
        {HealthState::attention, "Attention", "exclamationmark.circle.fill",
         "exclamationmark.shield"},
        {HealthState::atRisk, "At risk", "exclamationmark.triangle.fill",
         "exclamationmark.triangle"},
        {HealthState::failed, "Failed", "xmark.octagon.fill", "xmark.shield"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayName);
        EXPECT_EQ(displayName(c.state), c.displayName);
        EXPECT_EQ(symbolName(c.state), c.symbolName);
        EXPECT_EQ(menuBarSymbolName(c.state), c.menuBarSymbolName);
    }
}

// JSON holds a state as its bare raw integer. A value out of range, a name as a string or a
// fraction must throw DecodingError instead of giving a state.
TEST(HealthStateTest, CodesAsItsBareInteger) {
    EXPECT_EQ(Json(HealthState::failed).dump(), "3");
    EXPECT_EQ(Json::parse("2").get<HealthState>(), HealthState::atRisk);
    for (const char* bad : {"4", "-1", "\"failed\"", "2.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Json::parse(bad).get<HealthState>(), DecodingError);
    }
}

// Names match only in their exact case. The count of 20 and the names at the front and at index 14
// pin the declared order, and every kind round-trips through its name.
TEST(HealthFindingTest, KindsReadFromTheirExactCaseNames) {
    EXPECT_EQ(fromRawValue<HealthFinding::Kind>("paused"), HealthFinding::Kind::paused);
    EXPECT_EQ(fromRawValue<HealthFinding::Kind>("Paused"), std::nullopt);
    ASSERT_EQ(allCases<HealthFinding::Kind>().size(), 20u);
    EXPECT_EQ(rawValue(allCases<HealthFinding::Kind>().front()), "staleBackup");
    EXPECT_EQ(rawValue(allCases<HealthFinding::Kind>()[14]), "destinationFull");
    for (const auto kind : allCases<HealthFinding::Kind>()) {
        EXPECT_EQ(fromRawValue<HealthFinding::Kind>(rawValue(kind)), kind);
    }
}

TEST(HealthFindingTest, IdentifierIsTheKindsRawValue) {
    const HealthFinding finding{HealthFinding::Kind::verificationFailed, HealthState::failed,
                                "message", "suggestion"};
    EXPECT_EQ(finding.id(), "verificationFailed");
}

// Attention, the next state up, is already not healthy.
TEST(HealthAssessmentTest, OnlyTheHealthyStateIsHealthy) {
    HealthAssessment assessment;
    assessment.state = HealthState::healthy;
    EXPECT_TRUE(assessment.isHealthy());
    assessment.state = HealthState::attention;
    EXPECT_FALSE(assessment.isHealthy());
}

} // namespace
} // namespace stowlark
