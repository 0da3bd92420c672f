/*
 * Maps text styles to pixel sizes and builds fonts from a base font at a size and weight.
 */
#include "app/screens/kit/TextStyle.hpp"

namespace stowlark {

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::body:
    case TextStyle::headline:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    case TextStyle::title:
        return 22;
    case TextStyle::title3:
        return 15;
    }
    // Reached only for a value outside the enum; it falls back to the body size.
    return 13;
}

QFont textFont(const QFont& base, TextStyle style, std::optional<QFont::Weight> weight) {
    // textFont(base, headline) gives 13 pixels DemiBold; caption with Medium gives 10 pixels
    // Medium.
    const QFont::Weight natural = style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return systemFont(base, pixelSize(style), weight.value_or(natural));
}

QFont systemFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Absolute spacing adds the given pixels between letters.
QFont tracked(QFont font, double spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace stowlark
