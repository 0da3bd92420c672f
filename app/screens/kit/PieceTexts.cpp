/*
 * Small text and layout rules for kit pieces: the drawn title, whether a button shows, a tile's
 * spoken label, and how far one-line text shrinks.
 */
#include "app/screens/kit/PieceTexts.hpp"

#include <algorithm>

namespace stowlark {

QString shownTitle(const QString& title) {
    return title.toUpper();
}

bool showsAction(bool hasAction, const std::optional<QString>& actionTitle) {
    return hasAction && actionTitle.has_value();
}

QString metricTileLabel(const QString& caption, const QString& value) {
    return caption + QStringLiteral(": ") + value;
}

double fittedScale(double naturalWidth, double availableWidth, double minimumScale) {
    // A zero or negative width needs no shrink; e.g. width 200 into 150 with minimum 0.8 gives
    // 0.75, clamped up to 0.8.
    if (naturalWidth <= availableWidth || naturalWidth <= 0) {
        return 1.0;
    }
    return std::clamp(availableWidth / naturalWidth, minimumScale, 1.0);
}

} // namespace stowlark
