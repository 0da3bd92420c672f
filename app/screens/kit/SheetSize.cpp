/*
 * Caps a sheet's fixed size at its screen's available area less a frame allowance, and refits it
 * whenever that area changes; it never grows past the preferred size.
 */
#include "app/screens/kit/SheetSize.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace stowlark {

QSize fittedSheetSize(QSize preferred, QSize available) {
    if (!available.isValid() || available.isEmpty()) {
        return preferred;
    }
    // expandedTo keeps each side at least 1 on a screen smaller than the allowance.
    const QSize room = (available - sheetFrameAllowance).expandedTo(QSize(1, 1));
    return {std::min(preferred.width(), room.width()), std::min(preferred.height(), room.height())};
}

void fitSheetToScreen(QWidget* sheet, QSize preferred, const QWidget* over) {
    const QScreen* screen = over != nullptr ? over->screen() : sheet->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    sheet->setFixedSize(
        fittedSheetSize(preferred, screen ? screen->availableGeometry().size() : QSize()));
    if (screen == nullptr) {
        return;
    }
    // The guard skips the resize once the sheet is gone; the sheet as context also ends the
    // connection with it.
    const QPointer<QWidget> guarded(sheet);
    QObject::connect(screen, &QScreen::availableGeometryChanged, sheet,
                     [guarded, preferred](const QRect& area) {
                         if (guarded) {
                             guarded->setFixedSize(fittedSheetSize(preferred, area.size()));
                         }
                     });
}

} // namespace stowlark
