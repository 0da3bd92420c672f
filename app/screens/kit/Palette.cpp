#include "app/screens/kit/Palette.hpp"

#include "app/screens/kit/Contrast.hpp"

#include <QPalette>
#include <array>

namespace stowlark {

namespace {
AdaptiveColor eightBit(int lr, int lg, int lb, int dr, int dg, int db) {
    return Palette::adaptive(QColor(lr, lg, lb), QColor(dr, dg, db));
}
} // namespace

// Function-local statics: made once, safely against concurrent first use.
const AdaptiveColor& Palette::accent() {
    static const AdaptiveColor colour = eightBit(13, 106, 116, 90, 208, 205);
    return colour;
}

const AdaptiveColor& Palette::pageBackground() {
    static const AdaptiveColor colour = eightBit(244, 245, 247, 22, 23, 26);
    return colour;
}

const AdaptiveColor& Palette::cardBackground() {
    static const AdaptiveColor colour = eightBit(255, 255, 255, 32, 34, 38);
    return colour;
}

const AdaptiveColor& Palette::hairline() {
    static const AdaptiveColor colour = eightBit(223, 226, 231, 52, 55, 61);
    return colour;
}

const AdaptiveColor& SystemColor::orange() {
    static const AdaptiveColor colour = eightBit(255, 149, 0, 255, 159, 10);
    return colour;
}

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

double foregroundOpacity(Foreground foreground) {
    switch (foreground) {
    case Foreground::primary:
        return 1.0;
    case Foreground::secondary:
        return 0.62;
    case Foreground::tertiary:
        return 0.56;
    }
    return 1.0;
}

QColor foregroundColour(const QPalette& palette, Foreground foreground) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    if (foreground == Foreground::primary) {
        return text;
    }
    // Text is drawn on the window, the page or a card: a fainter level is faded only as far
    // as it still reads on the palest of them. A palette whose own text is grey gets less
    // fading than its level asks for; a half-step over the least ratio keeps the 8-bit
    // rounding of the drawn colour from taking it under.
    const Appearance appearance = appearanceOf(palette);
    const std::array backgrounds{palette.color(QPalette::Active, QPalette::Window),
                                 Palette::pageBackground().resolved(appearance),
                                 Palette::cardBackground().resolved(appearance)};
    const auto reads = [&](const QColor& colour) {
        return std::ranges::all_of(backgrounds, [&](const QColor& background) {
            return Contrast::ratio(colour, background) >= Contrast::text + 0.05;
        });
    };
    double opacity = foregroundOpacity(foreground);
    QColor colour = withAlpha(text, opacity);
    while (opacity < 1.0 && !reads(colour)) {
        opacity = std::min(1.0, opacity + 0.02);
        colour = withAlpha(text, opacity);
    }
    return colour;
}

} // namespace stowlark
