#include "app/screens/kit/AccessibleEventFilter.hpp"

#include "app/screens/kit/KitAccessibility.hpp"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace stowlark {

namespace {

/// The handler installed before ours, if any; else the platform's bridge.
QAccessible::UpdateHandler nextHandler = nullptr;

/// The object whose focus was last told, while it still has the focus.
QPointer<QObject> focusTold;

/// A caret or selection event of a control whose focus is not told yet.
struct HeldTextEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    int cursor;
    int selectionStart;
    int selectionEnd;
    /// untilActivated: the control's window is not active yet; its focus comes as the window
    /// manager activates it, later than the next turn of the event loop.
    bool untilActivated;
};
std::vector<HeldTextEvent> held;

void passShownChanges(QAccessibleEvent* event);

bool concernsUnshownWidget(const QAccessibleEvent& event) {
    switch (event.type()) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::StateChanged:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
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

bool isOrHolds(const QWidget* focus, const QObject* object) {
    return focus != nullptr && focusTold != focus &&
           (object == focus ||
            (object->isWidgetType() && focus->isAncestorOf(static_cast<const QWidget*>(object))));
}

/// inInactiveWindow is whether the object is (or lies in) the control that takes the focus once
/// its window, not active yet, is: a dialog just shown fills and selects its field before the
/// window manager activates it.
bool inInactiveWindow(const QObject* object) {
    if (!object->isWidgetType()) {
        return false;
    }
    const QWidget* window = static_cast<const QWidget*>(object)->window();
    return !window->isActiveWindow() && isOrHolds(window->focusWidget(), object);
}

// Qt gives a widget the focus (a text field then selects its text and moves its caret) and
// tells the focus after that; the control with the focus whose focus is not told yet waits,
// as does the one that takes it once its window is activated.
bool awaitsItsFocus(const QAccessibleEvent& event) {
    if ((event.type() != QAccessible::TextCaretMoved &&
         event.type() != QAccessible::TextSelectionChanged) ||
        event.child() != -1) {
        return false;
    }
    const QObject* object = event.object();
    if (object == nullptr) {
        return false;
    }
    return isOrHolds(QApplication::focusWidget(), object) || inInactiveWindow(object);
}

void forward(QAccessibleEvent* event) {
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // An update handler stands in for the platform's bridge, which Qt offers no other way to
    // reach: step aside for this one event so that it goes there.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(passShownChanges);
}

/// releaseHeld tells what waited, in its order, once the focus is told (or, should Qt not
/// tell it, once control is back in the event loop); what waits for its window's activation
/// stays until a focus is told, unless `all`.
void releaseHeld(bool all) {
    auto waiting = std::move(held);
    held.clear();
    for (const auto& text : waiting) {
        if (!text.object) {
            continue;
        }
        if (!all && text.untilActivated) {
            held.push_back(text);
            continue;
        }
        if (text.type == QAccessible::TextSelectionChanged) {
            QAccessibleTextSelectionEvent selection(text.object, text.selectionStart,
                                                    text.selectionEnd);
            selection.setCursorPosition(text.cursor);
            forward(&selection);
        } else {
            QAccessibleTextCursorEvent caret(text.object, text.cursor);
            forward(&caret);
        }
    }
}

void hold(QAccessibleEvent* event) {
    if (held.empty()) {
        QTimer::singleShot(0, qApp, [] { releaseHeld(false); });
    }
    const auto* caret = static_cast<const QAccessibleTextCursorEvent*>(event);
    HeldTextEvent text{event->type(),
                       event->object(),
                       caret->cursorPosition(),
                       0,
                       0,
                       !isOrHolds(QApplication::focusWidget(), event->object())};
    if (event->type() == QAccessible::TextSelectionChanged) {
        const auto* selection = static_cast<const QAccessibleTextSelectionEvent*>(event);
        text.selectionStart = selection->selectionStart();
        text.selectionEnd = selection->selectionEnd();
    }
    // Only the last caret and the last selection of a control matter once it is told: a
    // window that is never activated keeps no more than these.
    std::erase_if(held, [&](const HeldTextEvent& earlier) {
        return earlier.object == text.object && earlier.type == text.type;
    });
    held.push_back(text);
}

// Qt 6.4's bridge sends a description change with the object itself where the new text
// belongs: Orca 43 speaks that value, logs "speak <Atspi.Accessible object …>" and says
// nothing, and the focus told just after it (a sidebar row) went unsaid. A screen reader reads
// the description anew whenever it reads the object.
bool isDescriptionChange(const QAccessibleEvent& event) {
    return event.type() == QAccessible::DescriptionChanged;
}

void passShownChanges(QAccessibleEvent* event) {
    if (concernsUnshownWidget(*event) || concernsPartOfOneElement(*event) ||
        isDescriptionChange(*event)) {
        return;
    }
    if (awaitsItsFocus(*event)) {
        hold(event);
        return;
    }
    forward(event);
    if (event->type() == QAccessible::Focus) {
        focusTold = event->object();
        releaseHeld(true);
    }
}

} // namespace

void quietenUnshownWidgets() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(passShownChanges);
    nextHandler = before == passShownChanges ? nullptr : before;
    static bool watching = false;
    if (!watching) {
        watching = true;
        // A focus that moves, or leaves with the window, is told anew when it comes back.
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (now != focusTold) {
                focusTold = nullptr;
            }
        });
    }
}

} // namespace stowlark
