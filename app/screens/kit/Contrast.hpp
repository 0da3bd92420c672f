#pragma once

#include <QColor>

namespace stowlark {

/// Contrast measures colours as WCAG 2.1 does: relative luminance of linearised sRGB and the
/// ratio (lighter + 0.05) / (darker + 0.05), from 1 to 21.
namespace Contrast {

/// text is the least ratio of text against what lies behind it (WCAG 2.1 AA, normal text).
inline constexpr double text = 4.5;
/// indicator is the least ratio of a focus indicator against what lies next to it.
inline constexpr double indicator = 3.0;

/// relativeLuminance is the colour's luminance from 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& colour);

/// composited is the opaque colour that `over`, at its own opacity, shows on `under`.
QColor composited(const QColor& over, const QColor& under);

/// ratio is the contrast of `foreground`, drawn at its opacity on the opaque `background`.
double ratio(const QColor& foreground, const QColor& background);

/// readableFill is the fill nearest to `fill`, darkened or lightened away from `text`, on
/// which `text` holds at least `least`: the system's highlight kept in hue where its own
/// lightness leaves its text too faint.
QColor readableFill(const QColor& fill, const QColor& text, double least = Contrast::text);

/// readableText is the text colour nearest to `text`, darkened on a light background or
/// lightened on a dark one, that holds at least `least` on the opaque `background`: a tint
/// kept in hue where it is too pale to read as text.
inline QColor readableText(const QColor& text, const QColor& background,
                           double least = Contrast::text) {
    return readableFill(text, background, least);
}

} // namespace Contrast

} // namespace stowlark
