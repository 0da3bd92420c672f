#include "app/shell/acknowledgements/AcknowledgementsWindow.hpp"

#include "app/shell/acknowledgements/AcknowledgementsView.hpp"

#include <QScreen>
#include <QVBoxLayout>

namespace stowlark {

AcknowledgementsWindow::AcknowledgementsWindow(AcknowledgementsView* view, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      view_(view) {
    setWindowTitle(QStringLiteral("Acknowledgements"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(720, 560);
}

void AcknowledgementsWindow::bringForward() {
    if (!hasBeenShown_) {
        hasBeenShown_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

} // namespace stowlark
