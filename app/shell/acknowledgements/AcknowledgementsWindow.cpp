/*
 * Wraps an acknowledgements view in a top-level window that has only a title and a close button,
 * and brings that window forward over an anchor on request.
 */
#include "app/shell/acknowledgements/AcknowledgementsWindow.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/shell/acknowledgements/AcknowledgementsView.hpp"

#include "app/shell/windows/WindowPlacement.hpp"

#include <QVBoxLayout>

namespace stowlark {

AcknowledgementsWindow::AcknowledgementsWindow(AcknowledgementsView* view, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      view_(view) {
    setWindowTitle(QStringLiteral("Acknowledgements"));
    markAsWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(720, 560);
    closesOnEscapeAndCtrlW(*this);
}

void AcknowledgementsWindow::bringForward(const QWidget* anchor) {
    // Only a hidden window is placed over the anchor; one already showing stays where the user
    // left it.
    if (!isVisible()) {
        placeOver(*this, anchor);
    }
    show();
    raise();
    activateWindow();
}

} // namespace stowlark
