#include "app/screens/kit/ReturnKey.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace stowlark {

namespace {

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

/// focusedButton is the object when it is the focused, usable push or tool button; check
/// boxes and radio buttons keep Return for their dialog.
QAbstractButton* focusedButton(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget != QApplication::focusWidget() ||
        (qobject_cast<QPushButton*>(widget) == nullptr &&
         qobject_cast<QToolButton*>(widget) == nullptr)) {
        return nullptr;
    }
    auto* button = static_cast<QAbstractButton*>(widget);
    return button->isEnabled() && button->isVisible() ? button : nullptr;
}

class ReturnPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        QAbstractButton* button = isReturn(key) ? focusedButton(watched) : nullptr;
        if (button == nullptr) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken from a window's Return shortcut (an empty state's default button), so
            // that the key press reaches the button.
            event->accept();
            return true;
        }
        // A held key presses once, as Space does.
        if (!key.isAutoRepeat()) {
            button->click();
        }
        return true;
    }
};

} // namespace

void pressFocusedButtonsOnReturn() {
    static auto* filter = new ReturnPressesFocusedButton(qApp);
    qApp->installEventFilter(filter);
}

} // namespace stowlark
