/*
 * Tests the dashboard's content functions, which turn a model state into what the screen shows:
 * the attention list, the grid's column count and each destination card's values. Each test builds
 * an AppModelState directly, through the helpers here and the shared namedDestination, with no
 * running model behind it. Table tests tag each case with SCOPED_TRACE so a failure names its
 * case.
 */
#include "app/screens/status/DashboardContent.hpp"

#include "tests/app/screens/status/AssessedDestinations.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

// The fourth field is left empty; the tests below compare only messages.
HealthFinding finding(HealthFinding::Kind kind, HealthState severity, const std::string& message) {
    return HealthFinding{kind, severity, message, ""};
}

// Keeps the findings' order, so a comparison checks both which findings were chosen and their
// order.
std::vector<std::string> messagesOf(const std::vector<HealthFinding>& findings) {
    std::vector<std::string> messages;
    for (const HealthFinding& shown : findings) {
        messages.push_back(shown.message);
    }
    return messages;
}

/// assessed is a state of the destinations, each with its own state and findings.
AppModelState
assessed(const std::vector<std::pair<HealthState, std::vector<HealthFinding>>>& each) {
    // Destinations are named by index and appended after their assessment is stored, so the
    // repositories keep the order of the input list.
    AppModelState model;
    for (std::size_t index = 0; index < each.size(); ++index) {
        auto destination = test::namedDestination("Destination " + std::to_string(index));
        model.assessments[destination.id].state = each[index].first;
        model.assessments[destination.id].findings = each[index].second;
        model.repositories.push_back(destination);
    }
    return model;
}

using Kind = HealthFinding::Kind;

// Findings are expected by severity first, then destination order, then their order within a
// destination, capped at five. In the seven-finding case, f1, f2 and r1 come first; a1 and a2
// belong to the first destination, so a3 and a4 fall past the fifth place.
TEST(DashboardContentTest, AttentionListsTheMostSevereFindingsOfUnhealthyDestinations) {
    const auto failed = HealthState::failed;
    const auto atRisk = HealthState::atRisk;
    const auto attention = HealthState::attention;
    const auto healthy = HealthState::healthy;
    const struct {
        const char* label;
        AppModelState model;
        std::vector<std::string> expected;
    } cases[] = {
        {"no destination", AppModelState{}, {}},
        {"one healthy destination, its findings ignored",
         assessed({{healthy, {finding(Kind::paused, attention, "paused")}}}),
         {}},
        {"failed first, then both attention findings in destination order",
         assessed({{failed,
                    {finding(Kind::backupFailing, failed, "failing"),
                     finding(Kind::drillOverdue, attention, "drill A")}},
                   {attention, {finding(Kind::drillOverdue, attention, "drill B")}}}),
         {"failing", "drill A", "drill B"}},
        {"seven findings over three destinations: the five most severe",
         assessed({{attention,
                    {finding(Kind::verificationOverdue, attention, "a1"),
                     finding(Kind::drillOverdue, attention, "a2")}},
                   {atRisk,
                    {finding(Kind::staleBackup, atRisk, "r1"),
                     finding(Kind::destinationLow, attention, "a3")}},
                   {failed,
                    {finding(Kind::destinationFull, failed, "f1"),
                     finding(Kind::backupFailing, failed, "f2"),
                     finding(Kind::paused, attention, "a4")}}}),
         {"f1", "f2", "r1", "a1", "a2"}},
        {"a destination never assessed adds nothing",
         [] {
             // The extra destination gets no assessments entry, unlike those made by assessed.
             auto model = assessed(
                 {{HealthState::failed, {finding(Kind::backupFailing, HealthState::failed, "f")}}});
             model.repositories.push_back(test::namedDestination("New"));
             return model;
         }(),
         {"f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(messagesOf(attentionFindings(c.model)), c.expected);
    }
}

// The boundaries step by 336 from 656, which is two cards of 320 plus one 16-wide gap; 992 fits
// three cards and two gaps. Widths below one card, even 0, still give one column.
TEST(DashboardContentTest, TheGridShowsAsManyColumnsAsFitAt320Each) {
    const struct {
        int width;
        int columns;
    } cases[] = {
        {0, 1},   {200, 1}, {319, 1},  {320, 1},  {655, 1}, {656, 2},
        {991, 2}, {992, 3}, {1327, 3}, {1328, 4}, {852, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(destinationGridColumns(c.width), c.columns);
    }
}

// Running state and activity are set only on the second destination and a last backup only on the
// first, so any value taken from the wrong destination fails a check.
TEST(DashboardContentTest, CardsShowNoHeadlineAndTakeEachValueOfTheirOwnDestination) {
    auto model = assessed({{HealthState::attention, {}}, {HealthState::healthy, {}}});
    const Repository& first = model.repositories[0];
    const Repository& second = model.repositories[1];
    model.runningRepositories.insert(second.id);
    model.activity.emplace(second.id, RepositoryActivity::backingUp());
    model.lastBackupByRepository[first.id] = dateFromUnixSeconds(1'800'000'000);
    const auto firstCard = dashboardCardInputs(model, first);
    const auto secondCard = dashboardCardInputs(model, second);
    EXPECT_FALSE(firstCard.showsHeadline);
    EXPECT_EQ(firstCard.assessment->state, HealthState::attention);
    EXPECT_EQ(firstCard.lastBackup, dateFromUnixSeconds(1'800'000'000));
    EXPECT_FALSE(firstCard.isRunning);
    EXPECT_FALSE(firstCard.activity);
    EXPECT_TRUE(secondCard.isRunning);
    EXPECT_TRUE(secondCard.activity);
    EXPECT_FALSE(secondCard.lastBackup);
    // Progress stays empty even though the second destination is running.
    EXPECT_FALSE(secondCard.progress);
}

} // namespace
} // namespace stowlark
