#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/StatusChip.hpp"

#include "tests/support/qt/TestPalettes.hpp"

#include <QPalette>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using test::paletteOf;

TEST(ContrastTest, RatiosAreThoseOfWcag) {
    struct Case {
        const char* label;
        QColor foreground;
        QColor background;
        double expected;
    };
    const Case cases[] = {
        {"black on white", Qt::black, Qt::white, 21.0},
        {"white on white", Qt::white, Qt::white, 1.0},
        {"order does not matter", Qt::white, Qt::black, 21.0},
        // #767676 is the lightest grey that holds 4.5:1 on white.
        {"#767676 on white", QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {"half-transparent black over white is mid grey", QColor(0, 0, 0, 128), Qt::white, 4.0},
        {"a transparent colour shows its background", QColor(0, 0, 0, 0), Qt::white, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(Contrast::ratio(c.foreground, c.background), c.expected, 0.01);
    }
}

// The kit's text colours against every background they are drawn on, in the palettes that
// Linux desktops give in either appearance: the style's own, a desktop whose text is a dark
// grey rather than black, and two dark themes.
TEST(ContrastTest, EveryTextColourOfTheKitReadsOnEveryBackgroundInBothAppearances) {
    struct Theme {
        const char* label;
        QPalette palette;
    };
    const Theme themes[] = {
        {"light, the style's own", test::lightPalette()},
        {"light, black on light grey", paletteOf(QColor(239, 239, 239), Qt::black)},
        {"light, dark grey text", paletteOf(QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36))},
        {"dark, the tests' dark palette", test::darkPalette()},
        {"dark, white on dark grey", paletteOf(QColor(0x35, 0x35, 0x35), Qt::white)},
    };
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.label);
        const QPalette& palette = theme.palette;
        const Appearance appearance = appearanceOf(palette);
        struct Text {
            const char* label;
            QColor colour;
        };
        const Text texts[] = {
            {"primary", foregroundColour(palette, Foreground::primary)},
            {"secondary", foregroundColour(palette, Foreground::secondary)},
            {"tertiary", foregroundColour(palette, Foreground::tertiary)},
            {"link (accent)", Palette::accent().resolved(appearance)},
            // The Log's error level and the add-destination sheet's error are in this tint.
            {"failed tint", tint(HealthState::failed).resolved(appearance)},
        };
        struct Background {
            const char* label;
            QColor colour;
        };
        const Background backgrounds[] = {
            {"window", palette.color(QPalette::Window)},
            {"page", Palette::pageBackground().resolved(appearance)},
            {"card", Palette::cardBackground().resolved(appearance)},
        };
        for (const Text& text : texts) {
            for (const Background& background : backgrounds) {
                SCOPED_TRACE(std::string(text.label) + " on " + background.label);
                // As drawn: the colour's 8-bit components over the background.
                const QColor drawn = Contrast::composited(text.colour, background.colour).toRgb();
                EXPECT_GE(Contrast::ratio(drawn, background.colour), Contrast::text);
            }
        }
        // The levels stay apart where the palette leaves room for it.
        EXPECT_LE(foregroundColour(palette, Foreground::tertiary).alphaF(),
                  foregroundColour(palette, Foreground::secondary).alphaF());
    }
}

// A chip's title is drawn in its state's tint on the chip's own tinted fill; in the light
// appearance the healthy, attention and at-risk tints read at 3.3–3.7:1 there.
TEST(ContrastTest, ChipTitlesReadOnTheirChipsInEveryStateAndKeepTheTintsHue) {
    struct State {
        const char* label;
        HealthState state;
    };
    const State states[] = {{"healthy", HealthState::healthy},
                            {"attention", HealthState::attention},
                            {"at risk", HealthState::atRisk},
                            {"failed", HealthState::failed}};
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(state.label) +
                         (appearance == Appearance::light ? ", light" : ", dark"));
            const QColor tint = stowlark::tint(state.state).resolved(appearance);
            const QColor title = chipTitleColour(tint, appearance);
            const QColor behind = chipBackground(tint, appearance);
            // As drawn: 8-bit components.
            EXPECT_GE(Contrast::ratio(QColor(title.rgb()), QColor(behind.rgb())), Contrast::text);
            EXPECT_NEAR(title.toHsl().hslHue(), tint.toHsl().hslHue(), 3) << "the same hue";
            // The symbol beside it stays in the tint itself, which must read as a symbol.
            EXPECT_GE(Contrast::ratio(tint, behind), Contrast::indicator);
            if (Contrast::ratio(tint, behind) >= Contrast::text) {
                EXPECT_EQ(title, tint) << "a tint that reads is kept as it is";
            }
        }
    }
}

TEST(ContrastTest, TheFocusRingStandsOutFromThePageAndTheCards) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        const QColor ring = Palette::accent().resolved(appearance);
        EXPECT_GE(Contrast::ratio(ring, Palette::pageBackground().resolved(appearance)),
                  Contrast::indicator);
        EXPECT_GE(Contrast::ratio(ring, Palette::cardBackground().resolved(appearance)),
                  Contrast::indicator);
    }
}

TEST(ContrastTest, AFillTooPaleForItsTextMovesAwayFromItUntilItReads) {
    struct Case {
        const char* label;
        QColor fill;
        QColor text;
    };
    const Case cases[] = {
        // The highlights of the style's light palette and of a dark theme under white text
        // read at 3.7:1 and 3.2:1.
        {"light highlight under white", QColor(48, 140, 198), Qt::white},
        {"dark highlight under white", QColor(0x2a, 0x82, 0xda), Qt::white},
        {"pale fill under black text", QColor(60, 60, 60), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QColor fill = Contrast::readableFill(c.fill, c.text);
        EXPECT_GE(Contrast::ratio(c.text, fill), Contrast::text);
        EXPECT_NEAR(fill.toHsl().hslHue(), c.fill.toHsl().hslHue(), 2) << "keeps its hue";
    }
    const QColor alreadyReadable(13, 106, 116);
    EXPECT_EQ(Contrast::readableFill(alreadyReadable, Qt::white), alreadyReadable);
}

} // namespace
} // namespace stowlark
