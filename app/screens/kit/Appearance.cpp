#include "app/screens/kit/Appearance.hpp"

#include <QPalette>

namespace stowlark {

namespace {
// Relative luminance in sRGB weights, so that a saturated text colour is judged as people see it.
double luminance(const QColor& colour) {
    return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}
} // namespace

Appearance appearanceOf(const QPalette& palette) {
    const double window = luminance(palette.color(QPalette::Active, QPalette::Window));
    const double text = luminance(palette.color(QPalette::Active, QPalette::WindowText));
    return window < text ? Appearance::dark : Appearance::light;
}

} // namespace stowlark
