#include "app/screens/kit/FocusPlace.hpp"

#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace stowlark {

namespace {

/// A widget that holds the focus for the controls beside it while their work disables them.
const char* const holderProperty = "stowlark.focusHolder";
/// The key of the control a holder keeps the focus for.
const char* const wishProperty = "stowlark.focusWish";
/// A control that deletes something, which the focus never moves onto by itself.
const char* const destructiveProperty = "stowlark.destructive";

bool isDestructive(const QWidget* widget) {
    return widget->property(destructiveProperty).toBool();
}

QString ownKey(const QWidget* widget) {
    return widget->objectName().isEmpty() ? widget->accessibleName() : widget->objectName();
}

/// keyOf is the widget's own key after the names of the containers it lies in inside the
/// page: the buttons of two destinations' cards share their names, their cards' differ.
QString keyOf(const QWidget* widget, const QWidget* page) {
    QString key = ownKey(widget);
    for (const QWidget* above = widget->parentWidget(); above != nullptr && above != page;
         above = above->parentWidget()) {
        if (!above->objectName().isEmpty()) {
            key = above->objectName() + QLatin1Char('/') + key;
        }
    }
    return key;
}

bool isStop(const QWidget* widget, const QWidget* page) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->isVisibleTo(page->window()) && !ownKey(widget).isEmpty();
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

QWidget* stopNamed(QWidget* page, const QString& key, bool enabledOnly = true) {
    for (QWidget* stop : stopsOf(page)) {
        if (keyOf(stop, page) == key && (stop->isEnabled() || !enabledOnly)) {
            return stop;
        }
    }
    return nullptr;
}

/// scopeOf is the part of a key that names the containers of the control (its card).
QString scopeOf(const QString& key) {
    return key.left(std::max<qsizetype>(key.lastIndexOf(QLatin1Char('/')), 0));
}

/// nearest is the control of the key when it is there and enabled; else the nearest enabled
/// stop of its own card, the one before it first (after a sheet's button is gone, "Remove…"
/// follows it), then the one after; else the nearest stop after it in the page, else before;
/// never a control that deletes, which only the user's own move may reach.
QWidget* nearest(QWidget* page, const std::vector<QString>& stops, int from) {
    const auto at = [&](int index) { return stops[static_cast<std::size_t>(index)]; };
    if (QWidget* same = stopNamed(page, at(from))) {
        return same;
    }
    const int count = static_cast<int>(stops.size());
    const QString scope = scopeOf(at(from));
    std::vector<int> order;
    if (!scope.isEmpty()) {
        for (int before = from - 1; before >= 0 && scopeOf(at(before)) == scope; --before) {
            order.push_back(before);
        }
        for (int after = from + 1; after < count && scopeOf(at(after)) == scope; ++after) {
            order.push_back(after);
        }
    }
    for (int after = from + 1; after < count; ++after) {
        order.push_back(after);
    }
    for (int before = from - 1; before >= 0; --before) {
        order.push_back(before);
    }
    for (const int index : order) {
        if (QWidget* stop = stopNamed(page, at(index)); stop && !isDestructive(stop)) {
            return stop;
        }
    }
    // Nothing of the old drawing is left (an empty state gave way to a list): the page's first
    // stop, not the window's.
    for (QWidget* stop : stopsOf(page)) {
        if (stop->isEnabled() && !isDestructive(stop)) {
            return stop;
        }
    }
    return nullptr;
}

/// holderBeside is the shown holder nearest the control: in its container, else in the one
/// around that, up to the first named container (its card) or the page itself (a card's
/// insides drawn again), never in another card; null when there is none.
QWidget* holderBeside(const QWidget* control, const QWidget* page) {
    for (const QWidget* above = control->parentWidget(); above != nullptr;
         above = above->parentWidget()) {
        for (QWidget* child : above->findChildren<QWidget*>()) {
            if (child->property(holderProperty).toBool() && child->isVisibleTo(page->window())) {
                return child;
            }
        }
        if (above == page || !above->objectName().isEmpty()) {
            break;
        }
    }
    return nullptr;
}

/// focusIn is where the focus rests in the window: the control that has it, or, while another
/// window is active (a sheet, an alert), the one that gets it back when this one is.
QWidget* focusIn(const QWidget* widget) {
    return widget->window()->focusWidget();
}

void give(QWidget* widget) {
    if (focusIn(widget) != widget) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace

FocusPlace::FocusPlace(const QWidget* page) {
    QWidget* focus = page ? focusIn(page) : nullptr;
    if (!focus || !page->isAncestorOf(focus)) {
        return;
    }
    focus_ = focus;
    // A holder stands in for the control it keeps the focus for.
    const QString wish = focus->property(wishProperty).toString();
    for (const QWidget* stop : stopsOf(page)) {
        const QString key = keyOf(stop, page);
        if (stop == focus || (!wish.isEmpty() && key == wish)) {
            focused_ = static_cast<int>(stops_.size());
        }
        stops_.push_back(key);
    }
}

void FocusPlace::release() const {
    if (focus_) {
        focus_->clearFocus();
    }
}

void FocusPlace::restore(QWidget* page) const {
    if (!holdsFocus() || !page) {
        return;
    }
    const QString& key = stops_[static_cast<std::size_t>(focused_)];
    // The control is there but disabled while its work runs: a holder beside it keeps the
    // focus in its place, and hands it back once the control is enabled again.
    if (QWidget* same = stopNamed(page, key, false); same && !same->isEnabled()) {
        if (QWidget* holder = holderBeside(same, page)) {
            holder->setProperty(wishProperty, key);
            give(holder);
            return;
        }
    }
    if (QWidget* stop = nearest(page, stops_, focused_)) {
        give(stop);
    }
}

void FocusPlace::handOver(QWidget* page) const {
    restore(page);
    if (focus_ && focusIn(focus_) == focus_ && (!page || !page->isAncestorOf(focus_))) {
        release();
    }
}

QString FocusPlace::focusedKey() const {
    return holdsFocus() ? stops_[static_cast<std::size_t>(focused_)] : QString();
}

void markAsDestructive(QWidget* widget) {
    widget->setProperty(destructiveProperty, true);
}

void markAsFocusHolder(QWidget* widget) {
    widget->setProperty(holderProperty, true);
}

void setEnabledKeepingPlace(QWidget* control, bool enabled, QWidget* page) {
    if (control->isEnabled() == enabled) {
        return;
    }
    if (!enabled && focusIn(control) == control) {
        FocusPlace place(page);
        place.release();
        control->setEnabled(false);
        place.restore(page);
        return;
    }
    control->setEnabled(enabled);
    // A holder kept the focus for this control while it was disabled: the control takes it back.
    QWidget* focus = focusIn(control);
    if (enabled && focus && focus != control && page->isAncestorOf(focus) &&
        focus->property(wishProperty).toString() == keyOf(control, page)) {
        give(control);
    }
}

} // namespace stowlark
