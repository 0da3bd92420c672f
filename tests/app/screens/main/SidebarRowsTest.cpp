/*
 * Tests how sidebar rows are built from health assessments. attentionCount counts destinations
 * whose state is not healthy, but only for the dashboard and destinations tabs. sidebarRow shows
 * that count as a digit badge and appends it to the accessible label, while sidebarRows yields a
 * row for each tab. The assessed helper turns a list of states into assessments, one destination
 * per state.
 */
#include "app/screens/main/SidebarRows.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Each state is stored under a newly drawn RepositoryID with no findings, so the count depends
// only on the states given.
Assessments assessed(const std::vector<HealthState>& states) {
    Assessments assessments;
    for (HealthState state : states) {
        HealthAssessment assessment;
        assessment.state = state;
        assessments[RepositoryID::random()] = assessment;
    }
    return assessments;
}

TEST(SidebarRowsTest, OnlyTheDashboardAndDestinationsCountDestinationsThatAreNotHealthy) {
    struct Case {
        const char* name;
        std::vector<HealthState> states;
        int count;
    };
    const std::vector<Case> cases{
        {"no assessment", {}, 0},
        {"all healthy", {HealthState::healthy, HealthState::healthy}, 0},
        {"healthy, attention and failed",
         {HealthState::healthy, HealthState::attention, HealthState::failed},
         2},
        {"every state", {HealthState::attention, HealthState::atRisk, HealthState::failed}, 3},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto assessments = assessed(each.states);
        for (Tab tab : allTabs) {
            SCOPED_TRACE(std::string(rawValue(tab)));
            // Every other tab expects zero, whatever states the destinations are in.
            const bool counts = tab == Tab::dashboard || tab == Tab::destinations;
            EXPECT_EQ(attentionCount(tab, assessments), counts ? each.count : 0);
        }
    }
}

TEST(SidebarRowsTest, ADestinationCountsOnceWhateverItsFindings) {
    HealthFinding finding;
    finding.severity = HealthState::atRisk;
    HealthAssessment assessment;
    assessment.state = HealthState::atRisk;
    // Five atRisk findings on one destination still make a count of one: destinations are counted,
    // not findings.
    assessment.findings.assign(5, finding);
    const Assessments assessments{{RepositoryID::random(), assessment}};
    EXPECT_EQ(sidebarRow(Tab::dashboard, assessments).badge, QStringLiteral("1"));
}

TEST(SidebarRowsTest, AZeroCountShowsNoBadgeAndIsReadAsTheBareTitle) {
    for (const SidebarRow& row : sidebarRows(assessed({HealthState::healthy}))) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_TRUE(row.badge.isEmpty());
        // With a zero count the accessible label is exactly the title, with no suffix.
        EXPECT_EQ(row.accessibleLabel, row.title);
    }
}

TEST(SidebarRowsTest, ACountIsShownInDigitsAndReadAfterTheTitle) {
    const auto two = assessed({HealthState::healthy, HealthState::attention, HealthState::failed});
    const SidebarRow destinations = sidebarRow(Tab::destinations, two);
    EXPECT_EQ(destinations.badge, QStringLiteral("2"));
    // The label reads the title, a comma, then "N needing attention"; here N is 2, from the
    // attention and failed destinations.
    EXPECT_EQ(destinations.accessibleLabel, QStringLiteral("Where it's kept, 2 needing attention"));
    // The health tab never counts, so even with two unhealthy destinations its whole row compares
    // equal to one with an empty badge.
    EXPECT_EQ(sidebarRow(Tab::health, two),
              (SidebarRow{.tab = Tab::health,
                          .title = QStringLiteral("Proof"),
                          .symbol = QStringLiteral("checkmark.seal"),
                          .badge = {},
                          .accessibleLabel = QStringLiteral("Proof")}));

    // Counts are written without grouping.
    const SidebarRow many =
        sidebarRow(Tab::dashboard, assessed(std::vector<HealthState>(1200, HealthState::failed)));
    // 1200 failed destinations give "1200", with no digit separator in either the badge or the
    // label.
    EXPECT_EQ(many.badge, QStringLiteral("1200"));
    EXPECT_EQ(many.accessibleLabel, QStringLiteral("Dashboard, 1200 needing attention"));
}

} // namespace
} // namespace stowlark
