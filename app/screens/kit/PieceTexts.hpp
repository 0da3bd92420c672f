#pragma once

#include <QString>
#include <optional>

namespace stowlark {

/// shownTitle is a section title or tile caption as drawn: upper case; screen readers read
/// the title as written.
QString shownTitle(const QString& title);

/// showsAction is whether a piece shows its button: only with both an action and its title.
bool showsAction(bool hasAction, const std::optional<QString>& actionTitle);

/// metricTileLabel is what a screen reader reads for a metric tile: the caption as written,
/// ": " and the value; the symbol is never read.
QString metricTileLabel(const QString& caption, const QString& value);

/// fittedScale is how much a one-line text of the natural width must shrink to fit the
/// available width, never below the minimum scale; past it the text is cut off instead.
double fittedScale(double naturalWidth, double availableWidth, double minimumScale);

} // namespace stowlark
