#include "app/screens/kit/AccessibleEventFilter.hpp"

#include "app/screens/kit/KitAccessibility.hpp"

#include <QAccessible>
#include <QWidget>

namespace stowlark {

namespace {

bool concernsUnshownWidget(const QAccessibleEvent& event) {
    switch (event.type()) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::StateChanged:
        break;
    default:
        return false;
    }
    const QObject* object = event.object();
    return object && object->isWidgetType() && !static_cast<const QWidget*>(object)->isVisible();
}

// The parts of an element read as one (a destination card, its progress) are no element of
// their own: no client can reach them, and a running backup changes them many times a second.
bool concernsPartOfOneElement(const QAccessibleEvent& event) {
    switch (event.type()) {
    case QAccessible::Focus:
    case QAccessible::ObjectDestroyed:
        return false;
    default:
        return isInsideOneElement(event.object());
    }
}

void passShownChanges(QAccessibleEvent* event) {
    if (concernsUnshownWidget(*event) || concernsPartOfOneElement(*event)) {
        return;
    }
    // An update handler stands in for the platform's bridge, which Qt offers no other way to
    // reach: step aside for this one event so that it goes there.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(passShownChanges);
}

} // namespace

void quietenUnshownWidgets() {
    QAccessible::installUpdateHandler(passShownChanges);
}

} // namespace stowlark
