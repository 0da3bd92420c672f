#include "app/screens/kit/MessageBoxes.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

namespace stowlark {

namespace {

// Window managers draw titles in their own, often bold and larger, font: the width is taken
// in a bold face a tenth larger than the application's, which covers the common desktops.
constexpr double titleFontScale = 1.1;
// The close button (and on some desktops others) and the bar's own margins.
constexpr int titleBarDecorations = 120;

} // namespace

QString shownWindowTitle(const QString& title, const QString& applicationName) {
    if (title.isEmpty()) {
        return applicationName;
    }
    if (applicationName.isEmpty() || title == applicationName) {
        return title;
    }
    return title + QStringLiteral(" — ") + applicationName;
}

int titleBarWidth(const QString& shownTitle, const QFont& font) {
    QFont titleFont = font;
    titleFont.setBold(true);
    if (titleFont.pixelSize() > 0) {
        titleFont.setPixelSize(qRound(titleFont.pixelSize() * titleFontScale));
    } else {
        titleFont.setPointSizeF(titleFont.pointSizeF() * titleFontScale);
    }
    return QFontMetrics(titleFont).horizontalAdvance(shownTitle) + titleBarDecorations;
}

void fitToTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const QString shown =
        shownWindowTitle(box.windowTitle(), QGuiApplication::applicationDisplayName());
    // The box takes its fixed width from its layout's minimum: a spacer across the last row
    // raises that minimum to the title's width without moving anything else.
    grid->addItem(new QSpacerItem(titleBarWidth(shown, box.font()), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace stowlark
