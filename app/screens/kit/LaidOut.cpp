#include "app/screens/kit/LaidOut.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace stowlark {

void showLaidOut(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr || !parent->isVisible()) {
        // Nothing is painted yet: showing the page lays it out.
        return;
    }
    if (!widget->isHidden() || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        widget->show();
    }
    // Layout requests travel up from the widget to the window; each handled one may post the
    // next, and all are handled here, before anything is painted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace stowlark
