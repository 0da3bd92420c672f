#include "app/shell/windows/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace stowlark {

QRect placedOver(QSize frame, const std::optional<QRect>& anchor, const QRect& available) {
    const QSize size = frame.boundedTo(available.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(anchor ? anchor->center() : available.center());
    const int left =
        std::clamp(placed.left(), available.left(), available.right() - size.width() + 1);
    const int top =
        std::clamp(placed.top(), available.top(), available.bottom() - size.height() + 1);
    placed.moveTopLeft(QPoint(left, top));
    return placed;
}

void placeOver(QWidget& window, const QWidget* anchor) {
    const bool anchored = anchor != nullptr && anchor->isVisible() && !anchor->isMinimized();
    const QScreen* screen = anchored ? anchor->screen() : window.screen();
    if (screen == nullptr) {
        return;
    }
    window.ensurePolished();
    // The frame is known only once the window manager has framed the window; before its
    // first showing, room for a title bar and borders is kept, so the frame stays on screen.
    QSize margins = window.frameGeometry().size() - window.geometry().size();
    if (margins.isEmpty()) {
        margins = QSize(8, 40);
    }
    const QSize frame = window.size() + margins;
    const QRect placed =
        placedOver(frame, anchored ? std::optional(anchor->frameGeometry()) : std::nullopt,
                   screen->availableGeometry());
    if (placed.size() != frame) {
        window.resize(placed.size() - margins);
    }
    window.move(placed.topLeft());
}

namespace {

/// ClosingKeys closes its window on a key press that nothing inside the window took: a
/// field or list that uses the key itself keeps it.
class ClosingKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
                (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier)) {
                static_cast<QWidget*>(parent())->close();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void closesOnEscapeAndCtrlW(QWidget& window) {
    window.installEventFilter(new ClosingKeys(&window));
}

} // namespace stowlark
