#include "app/screens/kit/FocusPlace.hpp"

#include <QApplication>
#include <QWidget>

namespace stowlark {

namespace {

QString keyOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? widget->accessibleName() : widget->objectName();
}

bool isStop(const QWidget* widget, const QWidget* page) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->isVisibleTo(page->window()) && !keyOf(widget).isEmpty();
}

/// stopsOf are the page's named stops in the window's tab order, enabled or not.
std::vector<QWidget*> stopsOf(const QWidget* page) {
    std::vector<QWidget*> stops;
    for (QWidget* widget = page->nextInFocusChain(); widget && widget != page;
         widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && isStop(widget, page)) {
            stops.push_back(widget);
        }
    }
    return stops;
}

QWidget* stopNamed(QWidget* page, const QString& key) {
    for (QWidget* stop : stopsOf(page)) {
        if (keyOf(stop) == key && stop->isEnabled()) {
            return stop;
        }
    }
    return nullptr;
}

QWidget* nearest(QWidget* page, const std::vector<QString>& stops, int from) {
    if (QWidget* same = stopNamed(page, stops[static_cast<std::size_t>(from)])) {
        return same;
    }
    for (std::size_t after = static_cast<std::size_t>(from) + 1; after < stops.size(); ++after) {
        if (QWidget* stop = stopNamed(page, stops[after])) {
            return stop;
        }
    }
    for (int before = from - 1; before >= 0; --before) {
        if (QWidget* stop = stopNamed(page, stops[static_cast<std::size_t>(before)])) {
            return stop;
        }
    }
    return nullptr;
}

} // namespace

FocusPlace::FocusPlace(const QWidget* page) {
    const QWidget* focus = QApplication::focusWidget();
    if (!page || !focus || !page->isAncestorOf(focus)) {
        return;
    }
    for (const QWidget* stop : stopsOf(page)) {
        if (stop == focus) {
            focused_ = static_cast<int>(stops_.size());
        }
        stops_.push_back(keyOf(stop));
    }
}

void FocusPlace::restore(QWidget* page) const {
    if (!holdsFocus() || !page) {
        return;
    }
    if (QWidget* stop = nearest(page, stops_, focused_)) {
        if (!stop->hasFocus()) {
            stop->setFocus(Qt::OtherFocusReason);
        }
    }
}

void setEnabledKeepingPlace(QWidget* control, bool enabled, QWidget* page) {
    if (control->isEnabled() == enabled) {
        return;
    }
    if (!enabled && control->hasFocus()) {
        FocusPlace place(page);
        control->clearFocus();
        control->setEnabled(false);
        place.restore(page);
        return;
    }
    control->setEnabled(enabled);
}

} // namespace stowlark
