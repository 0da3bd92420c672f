/*
 * Checks the palette's adaptive colours. Each named colour resolves to a fixed eight-bit pair for
 * the light and the dark appearance. A colour picks its side from the palette it is drawn with.
 * Each named colour is one object shared by every caller, even across threads. The secondary and
 * tertiary foregrounds keep the text colour but lower its alpha.
 */
#include "app/screens/kit/Palette.hpp"

#include "tests/support/qt/TestPalettes.hpp"

#include <QPalette>
#include <gmock/gmock.h>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using test::paletteOf;

TEST(PaletteTest, ColoursAreTheEightBitPairsOfBothAppearances) {
    struct Case {
        const char* label;
        // Held by reference so that the test compares the very objects the palette hands out.
        const AdaptiveColor& colour;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {"accent", Palette::accent(), QColor(13, 106, 116), QColor(90, 208, 205)},
        {"page background", Palette::pageBackground(), QColor(244, 245, 247), QColor(22, 23, 26)},
        {"card background", Palette::cardBackground(), QColor(255, 255, 255), QColor(32, 34, 38)},
        {"hairline", Palette::hairline(), QColor(223, 226, 231), QColor(52, 55, 61)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.colour.resolved(Appearance::light), c.light);
        EXPECT_EQ(c.colour.resolved(Appearance::dark), c.dark);
        EXPECT_EQ(c.colour.light.alphaF(), 1.0f);
    }
}

TEST(PaletteTest, ResolvesByThePaletteItIsDrawnWith) {
    const AdaptiveColor colour = Palette::adaptive(Qt::red, Qt::blue);
    // A palette made from white then black resolves to the light colour, red; the reverse resolves
    // to the dark colour, blue.
    EXPECT_EQ(colour.resolved(paletteOf(Qt::white, Qt::black)), QColor(Qt::red));
    EXPECT_EQ(colour.resolved(paletteOf(Qt::black, Qt::white)), QColor(Qt::blue));
}

TEST(PaletteTest, EveryCallerOfAColourSeesTheOneValueMadeOnFirstUse) {
    // Eight threads ask for the colour at the same time; every address they get must equal the one
    // asked for afterwards, so first use makes the value exactly once.
    std::vector<const AdaptiveColor*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &Palette::hairline(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const AdaptiveColor* colour : seen) {
        EXPECT_EQ(colour, &Palette::hairline());
    }
}

TEST(PaletteTest, SecondaryAndTertiaryTextsFadeThePalettesTextColour) {
    const QPalette light = paletteOf(Qt::white, Qt::black);
    EXPECT_EQ(foregroundColour(light, Foreground::primary), QColor(Qt::black));
    const QColor secondary = foregroundColour(light, Foreground::secondary);
    const QColor tertiary = foregroundColour(light, Foreground::tertiary);
    // Comparing only rgb() ignores alpha, so secondary text must keep the palette's text colour
    // exactly and differ only in its alpha.
    EXPECT_EQ(secondary.rgb(), QColor(Qt::black).rgb());
    EXPECT_LT(secondary.alphaF(), 1.0f);
    EXPECT_LT(tertiary.alphaF(), secondary.alphaF());
}

} // namespace
} // namespace stowlark
