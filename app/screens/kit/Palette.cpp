#include "app/screens/kit/Palette.hpp"

#include <QPalette>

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

QColor foregroundColour(const QPalette& palette, Foreground foreground) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // The opacities of the hierarchical label colours of the light and dark appearances.
    const bool dark = appearanceOf(palette) == Appearance::dark;
    switch (foreground) {
    case Foreground::primary:
        return text;
    case Foreground::secondary:
        return withAlpha(text, dark ? 0.55 : 0.5);
    case Foreground::tertiary:
        return withAlpha(text, 0.26);
    }
    return text;
}

} // namespace stowlark
