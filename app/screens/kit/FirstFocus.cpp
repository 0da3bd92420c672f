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
    if (QWidget* first = firstControl(within)) {
        first->setFocus(Qt::TabFocusReason);
    } else if (fallback) {
        fallback->setFocus(Qt::TabFocusReason);
    }
}

} // namespace stowlark
