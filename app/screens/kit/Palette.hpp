#pragma once

#include "app/screens/kit/Appearance.hpp"

#include <QColor>

class QPalette;

namespace stowlark {

/// AdaptiveColor is a colour with a light and a dark variant, chosen each time it is drawn.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    /// resolved is the dark variant in the dark appearance, the light one otherwise.
    QColor resolved(Appearance appearance) const {
        return appearance == Appearance::dark ? dark : light;
    }
    /// resolved picks the variant by the appearance the palette stands for.
    QColor resolved(const QPalette& palette) const { return resolved(appearanceOf(palette)); }

    bool operator==(const AdaptiveColor&) const = default;
};

/// Palette holds the four colours that every screen shares, each made once on first use.
struct Palette {
    Palette() = delete;

    /// adaptive joins a light and a dark variant into one colour that follows the appearance.
    static AdaptiveColor adaptive(const QColor& light, const QColor& dark) { return {light, dark}; }

    /// accent is the application's teal: symbols, markers, progress and highlights.
    static const AdaptiveColor& accent();
    /// pageBackground is the background of every screen and sheet.
    static const AdaptiveColor& pageBackground();
    /// cardBackground fills every card.
    static const AdaptiveColor& cardBackground();
    /// hairline draws borders, dividers, empty tracks and inactive markers.
    static const AdaptiveColor& hairline();
};

/// SystemColor holds the platform colours that the screens name besides the palette.
struct SystemColor {
    SystemColor() = delete;

    /// orange tints callout boxes.
    static const AdaptiveColor& orange();
};

/// Foreground is the emphasis of a text or symbol against its background.
enum class Foreground { primary, secondary, tertiary };

/// foregroundOpacity is the emphasis's opacity of the text colour: 1 for primary text, 0.62 for
/// secondary and 0.56 for tertiary.
double foregroundOpacity(Foreground foreground);

/// foregroundColour is the palette's text colour at the emphasis's opacity, made less faint
/// where needed so that it holds 4.5:1 on the window, page and card backgrounds.
QColor foregroundColour(const QPalette& palette, Foreground foreground);

/// withAlpha is the colour at the given opacity, from 0 to 1.
QColor withAlpha(QColor colour, double opacity);

} // namespace stowlark
