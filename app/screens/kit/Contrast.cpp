/*
 * Measures contrast the way WCAG 2.1 does. Each colour is converted to RGB, its channels are
 * linearised and weighted into a relative luminance, and a translucent foreground is first blended
 * onto its background, so the ratio measures the colour actually seen. readableFill builds on
 * ratio, moving a colour's HSL lightness in 1% steps until the text reaches the wanted ratio;
 * readableText in the header reuses it with the roles swapped.
 */
#include "app/screens/kit/Contrast.hpp"

#include <algorithm>
#include <cmath>

namespace stowlark::Contrast {

namespace {
double linear(double component) {
    // This is the inverse of the sRGB transfer curve, which is linear below the knee: for example
    // 0.5 gives (0.555 / 1.055)^2.4 ≈ 0.214.
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

QColor composited(const QColor& over, const QColor& under) {
    const QColor top = over.toRgb();
    const QColor bottom = under.toRgb();
    const double alpha = top.alphaF();
    // This is a straight alpha blend per channel. The result is opaque, so an opaque `over` comes
    // back unchanged.
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

double ratio(const QColor& foreground, const QColor& background) {
    const double a = relativeLuminance(composited(foreground, background));
    const double b = relativeLuminance(background);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableFill(const QColor& fill, const QColor& text, double least) {
    if (ratio(text, fill) >= least) {
        return fill;
    }
    QColor shown = fill.toHsl();
    // Away from the text: darker under light text, lighter under dark text.
    const bool darken = relativeLuminance(text) > 0.5;
    // From any start, 100 steps of 0.01 cover the whole lightness range, so the loop always ends;
    // when no lightness reaches `least`, the last colour tried is returned.
    for (int step = 0; step < 100 && ratio(text, shown) < least; ++step) {
        const float lightness = shown.lightnessF();
        shown.setHslF(shown.hslHueF(), shown.hslSaturationF(),
                      std::clamp(lightness + (darken ? -0.01F : 0.01F), 0.0F, 1.0F));
    }
    return shown.toRgb();
}

} // namespace stowlark::Contrast
