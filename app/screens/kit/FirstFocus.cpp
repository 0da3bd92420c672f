#include "app/screens/kit/FirstFocus.hpp"

#include <QWidget>

namespace stowlark {

QWidget* firstControl(QWidget* within) {
    if (!within) {
        return nullptr;
    }
    const QWidget* window = within->window();
    for (QWidget* widget = within->nextInFocusChain(); widget && widget != within;
         widget = widget->nextInFocusChain()) {
        if (!within->isAncestorOf(widget)) {
            continue;
        }
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
            widget->isVisibleTo(window)) {
            return widget;
        }
    }
    return nullptr;
}

void focusFirstControl(QWidget* within, QWidget* fallback) {
    QWidget* first = firstControl(within);
    if (!first) {
        first = fallback;
    }
    if (first) {
        // The ring shows where the keyboard is at once, not only after the first Tab: Qt marks
        // a focus as the keyboard's only while a Tab key is handled.
        first->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        first->setFocus(Qt::TabFocusReason);
    }
}

} // namespace stowlark
