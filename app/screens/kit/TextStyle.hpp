#pragma once

#include <QFont>
#include <optional>

namespace stowlark {

/// TextStyle names the text sizes the screens use, after the platform's text styles.
enum class TextStyle { body, callout, caption, caption2, headline, title, title3 };

/// pixelSize is the style's size in logical pixels: the sizes are given in points for a
/// 72-dpi screen, and a point size on a 96-dpi screen would draw them 4/3 larger.
int pixelSize(TextStyle style);

/// textFont is the base font at the style's size and the given weight; the headline style is
/// semibold unless a weight is given.
QFont textFont(const QFont& base, TextStyle style, std::optional<QFont::Weight> weight = {});

/// systemFont is the base font at a size in logical pixels and a weight.
QFont systemFont(const QFont& base, int pixels, QFont::Weight weight);

/// tracked is the font with extra space between its letters, in logical pixels.
QFont tracked(QFont font, double spacing);

} // namespace stowlark
