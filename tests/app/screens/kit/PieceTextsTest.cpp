/*
 * Checks the small text rules of the kit's pieces. Titles are shown upper-cased with full case
 * mapping. An action is shown only when it has both its flag and a title. A metric tile reads as
 * caption, colon, value. A text too wide for its room is shrunk, but no further than the minimum
 * scale.
 */
#include "app/screens/kit/PieceTexts.hpp"

#include <gmock/gmock.h>

namespace stowlark {
namespace {

TEST(PieceTextsTest, ShowsTitlesInUpperCase) {
    EXPECT_EQ(shownTitle(QStringLiteral("Destinations")), QStringLiteral("DESTINATIONS"));
    EXPECT_EQ(shownTitle(QStringLiteral("Where it's kept")), QStringLiteral("WHERE IT'S KEPT"));
    // Full case mapping, not letter by letter.
    EXPECT_EQ(shownTitle(QStringLiteral("Straße")), QStringLiteral("STRASSE"));
}

TEST(PieceTextsTest, ShowsAnActionOnlyWithBothItsActionAndItsTitle) {
    EXPECT_TRUE(showsAction(true, QStringLiteral("See all")));
    EXPECT_FALSE(showsAction(false, QStringLiteral("See all")));
    EXPECT_FALSE(showsAction(true, std::nullopt));
    EXPECT_FALSE(showsAction(false, std::nullopt));
}

TEST(PieceTextsTest, MetricTileIsReadAsCaptionAsWrittenThenValue) {
    EXPECT_EQ(metricTileLabel(QStringLiteral("Last backup"), QStringLiteral("2 hr. ago")),
              QStringLiteral("Last backup: 2 hr. ago"));
}

TEST(PieceTextsTest, ShrinksATooWideTextDownToTheMinimumScaleOnly) {
    struct Case {
        const char* label;
        double natural;
        double available;
        double expected;
    };
    const Case cases[] = {
        {"fits", 80, 100, 1.0},
        {"exactly fits", 100, 100, 1.0},
        {"a little too wide", 125, 100, 0.8},
        {"far too wide: stops at the minimum", 400, 100, 0.7},
        {"no room at all", 100, 0, 0.7},
        {"empty text", 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The scale is available divided by natural, kept between the minimum of 0.7 and 1:
        // 100/125 gives 0.8, 100/400 gives 0.25, which stops at 0.7, no room at all also gives
        // 0.7, and an empty text keeps 1.
        EXPECT_DOUBLE_EQ(fittedScale(c.natural, c.available, 0.7), c.expected);
    }
}

} // namespace
} // namespace stowlark
