/*
 * Checks statusHeroContent. It turns model state, an overall health state, a headline, an optional
 * count of protected bytes and the current time into the status card's name, symbol, tint and
 * accessible label, four metric tiles, and flags for the access callout and the timeline. In every
 * case here the tiles come in the order last backup, protected, backup streak and destinations, so
 * tests read them by index. The locale is pinned to US English in UTC, so relative times and sizes
 * read the same everywhere.
 */
#include "app/screens/status/StatusHeroContent.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "tests/support/PinnedLocale.hpp"

#include "tests/app/screens/status/AssessedDestinations.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using DayBackup = ProofTimeline::DayBackup;

// A fixed instant passed as the current time, so relative wording does not depend on the clock.
const Date now = dateFromUnixSeconds(1'800'000'000);

/// streakOf is a timeline whose newest days backed up successfully, count of them.
ProofTimeline streakOf(int count) {
    std::vector<ProofTimeline::Day> days(5);
    for (int index = 0; index < 5; ++index) {
        days[index].date = now - std::chrono::hours(24 * (4 - index));
        // Day index 4 is now and index 0 is four days back. The last count days succeed and the
        // earlier ones fail: a count of 2 marks indices 3 and 4, and 0 leaves all five failed.
        days[index].backup = index >= 5 - count ? DayBackup::succeeded : DayBackup::failed;
        days[index].hadSuccessfulBackup = days[index].backup == DayBackup::succeeded;
    }
    return ProofTimeline(days);
}

// Collects just the tile values, in tile order.
std::vector<QString> values(const StatusHeroContent& content) {
    std::vector<QString> shown;
    for (const StatusHeroMetric& metric : content.metrics) {
        shown.push_back(metric.value);
    }
    return shown;
}

class StatusHeroContentTest : public testing::Test {
    test::PinnedLocale locale_{"en_US", "UTC"};
};

TEST_F(StatusHeroContentTest, WithNothingSetUpTheFiguresSayNeverDashAndNone) {
    // An empty model with no protected bytes shows no timeline and no callout, and every tile
    // shows its empty wording.
    const StatusHeroContent content = statusHeroContent(
        {}, HealthState::attention, "No destination set up yet.", std::nullopt, now);
    EXPECT_EQ(content.name, QStringLiteral("Attention"));
    EXPECT_EQ(content.symbol, QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(content.colour, tint(HealthState::attention));
    EXPECT_EQ(content.accessibleLabel,
              QStringLiteral("Overall status: Attention. No destination set up yet."));
    EXPECT_FALSE(content.showsAccessCallout);
    EXPECT_FALSE(content.showsTimeline);
    EXPECT_THAT(values(content),
                testing::ElementsAre(QStringLiteral("Never"), QStringLiteral("—"),
                                     QStringLiteral("None"), QStringLiteral("None")));
    // Compares whole tiles, so each tile's title and symbol are fixed as well as its value.
    const StatusHeroMetric expected[] = {
        {QStringLiteral("Last backup"), QStringLiteral("clock"), QStringLiteral("Never")},
        {QStringLiteral("Protected"), QStringLiteral("shield.lefthalf.filled"),
         QStringLiteral("—")},
        {QStringLiteral("Backup streak"), QStringLiteral("flame"), QStringLiteral("None")},
        {QStringLiteral("Destinations"), QStringLiteral("externaldrive"), QStringLiteral("None")},
    };
    EXPECT_THAT(content.metrics, testing::ElementsAreArray(expected));
}

TEST_F(StatusHeroContentTest, EachStateHasItsNameAndSymbol) {
    struct Case {
        HealthState state;
        QString name;
        QString symbol;
    } cases[] = {
        {HealthState::healthy, QStringLiteral("Healthy"), QStringLiteral("checkmark.circle.fill")},
        {HealthState::attention, QStringLiteral("Attention"),
         QStringLiteral("exclamationmark.circle.fill")},
        {HealthState::atRisk, QStringLiteral("At risk"),
         QStringLiteral("exclamationmark.triangle.fill")},
        {HealthState::failed, QStringLiteral("Failed"), QStringLiteral("xmark.octagon.fill")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        // Each health state names the card and picks its symbol and its tint. The accessible label
        // joins the name and the headline.
        const StatusHeroContent content =
            statusHeroContent({}, test.state, "Headline.", std::nullopt, now);
        EXPECT_EQ(content.name, test.name);
        EXPECT_EQ(content.symbol, test.symbol);
        EXPECT_EQ(content.colour, tint(test.state));
        EXPECT_EQ(content.accessibleLabel,
                  QStringLiteral("Overall status: ") + test.name + QStringLiteral(". Headline."));
    }
}

TEST_F(StatusHeroContentTest, TheLastBackupIsTheNewestOfAllDestinations) {
    struct Case {
        const char* label;
        std::vector<Date> finishes;
        QString value;
    } cases[] = {
        {"none", {}, QStringLiteral("Never")},
        {"within a minute", {now - 3h, now - 30s}, QStringLiteral("just now")},
        {"hours ago", {now - 26h, now - 2h}, QStringLiteral("2 hr. ago")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Each finish goes under a fresh random destination. The tile shows the newest finish
        // across them all, so 30 seconds ago beats 3 hours ago and reads just now.
        AppModelState model;
        for (const Date finish : test.finishes) {
            model.lastBackupByRepository[RepositoryID::random()] = finish;
        }
        EXPECT_EQ(
            statusHeroContent(model, HealthState::healthy, "", std::nullopt, now).metrics[0].value,
            test.value);
    }
}

TEST_F(StatusHeroContentTest, ProtectedBytesAreWrittenAsAnAmountOrADash) {
    // Sizes use decimal units with one decimal place, so 12,345,678 bytes gives 12.3 MB. Zero
    // still gets a unit, and no count gives a dash.
    EXPECT_EQ(statusHeroContent({}, HealthState::healthy, "", 12'345'678, now).metrics[1].value,
              QStringLiteral("12.3 MB"));
    EXPECT_EQ(statusHeroContent({}, HealthState::healthy, "", 0, now).metrics[1].value,
              QStringLiteral("0 KB"));
    EXPECT_EQ(statusHeroContent({}, HealthState::healthy, "", std::nullopt, now).metrics[1].value,
              QStringLiteral("—"));
}

TEST_F(StatusHeroContentTest, TheStreakCountsDaysWithTheirOwnPlural) {
    struct Case {
        int days;
        QString value;
    } cases[] = {
        {0, QStringLiteral("None")},
        {1, QStringLiteral("1 day")},
        {2, QStringLiteral("2 days")},
        {5, QStringLiteral("5 days")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.days);
        AppModelState model;
        // Any timeline present turns the timeline on, even one whose newest days all failed and
        // whose streak reads None.
        model.timeline = streakOf(test.days);
        const StatusHeroContent content =
            statusHeroContent(model, HealthState::healthy, "", std::nullopt, now);
        EXPECT_EQ(content.metrics[2].value, test.value);
        EXPECT_TRUE(content.showsTimeline);
    }
    // 1234 shows without a thousands separator, even in the US locale.
    EXPECT_EQ(streakValue(1234), QStringLiteral("1234 days")) << "no grouping separator";
}

// A destination counts as well only if it is configured and assessed healthy. Unassessed
// destinations and those rated attention count against the total, and assessments of destinations
// not configured are ignored. With none configured, the tile says None whatever the assessments.
TEST_F(StatusHeroContentTest, OnlyAssessedHealthyConfiguredDestinationsCountAsWell) {
    const Repository first = test::namedDestination("First"),
                     second = test::namedDestination("Second"),
                     third = test::namedDestination("Third");
    struct Case {
        const char* label;
        std::vector<Repository> repositories;
        std::vector<std::pair<RepositoryID, HealthState>> assessments;
        QString value;
    } cases[] = {
        {"no destination", {}, {}, QStringLiteral("None")},
        {"no destination, a leftover assessment",
         {},
         {{first.id, HealthState::healthy}},
         QStringLiteral("None")},
        {"two healthy and one failed",
         {first, second, third},
         {{first.id, HealthState::healthy},
          {second.id, HealthState::healthy},
          {third.id, HealthState::failed}},
         QStringLiteral("2 of 3 well")},
        {"one of three assessed",
         {first, second, third},
         {{second.id, HealthState::healthy}},
         QStringLiteral("1 of 3 well")},
        {"one of two assessed",
         {first, second},
         {{first.id, HealthState::healthy}},
         QStringLiteral("1 of 2 well")},
        {"attention is not well",
         {first},
         {{first.id, HealthState::attention}},
         QStringLiteral("0 of 1 well")},
        {"an assessment of a removed destination",
         {first},
         {{first.id, HealthState::healthy}, {second.id, HealthState::healthy}},
         QStringLiteral("1 of 1 well")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const AppModelState model = test::modelWith(test.repositories, test.assessments);
        // The standalone destinationsTileValue and the fourth tile of the full content must agree.
        EXPECT_EQ(destinationsTileValue(model), test.value);
        EXPECT_EQ(
            statusHeroContent(model, HealthState::healthy, "", std::nullopt, now).metrics[3].value,
            test.value);
    }
}

TEST_F(StatusHeroContentTest, OnlyADeniedAccessShowsTheCallout) {
    struct Case {
        FullDiskAccess::Status application;
        FullDiskAccess::Status engine;
        bool shown;
    } cases[] = {
        {FullDiskAccess::Status::unknown, FullDiskAccess::Status::denied, false},
        {FullDiskAccess::Status::granted, FullDiskAccess::Status::denied, false},
        {FullDiskAccess::Status::denied, FullDiskAccess::Status::granted, true},
    };
    // The callout follows the application's own access status. In these cases the engine's denial
    // alone never shows it, and the application's denial shows it even when the engine was
    // granted.
    for (const Case& test : cases) {
        AppModelState model;
        model.fullDiskAccess = test.application;
        model.engineFullDiskAccess = test.engine;
        EXPECT_EQ(statusHeroContent(model, HealthState::healthy, "", std::nullopt, now)
                      .showsAccessCallout,
                  test.shown);
    }
}

} // namespace
} // namespace stowlark
