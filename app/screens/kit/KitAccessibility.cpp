#include "app/screens/kit/KitAccessibility.hpp"

#include "app/screens/kit/LiveAnnouncer.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace stowlark {

namespace {
// The dynamic properties the factory reads; set before the first query of the widget, since
// Qt caches the interface it hands out.
constexpr const char* roleProperty = "stowlarkAccessibleRole";
constexpr const char* valueProperty = "stowlarkAccessibleValue";
constexpr const char* mergedProperty = "stowlarkAccessibleMerged";
constexpr const char* hiddenProperty = "stowlarkAccessibleHidden";
constexpr const char* kindProperty = "stowlarkAccessibleKind";

/// Kind is which interface the factory makes: one of a role given, or one of the two whose
/// texts and states follow their widget.
enum class Kind { plain, picker, disclosure };

class KitAccessibleWidget : public QAccessibleWidget {
public:
    KitAccessibleWidget(QWidget* widget, QAccessible::Role role, bool merged, bool hidden)
        : QAccessibleWidget(widget, role), merged_(merged), hidden_(hidden) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = state.invisible || hidden_;
        return state;
    }

    int childCount() const override { return merged_ ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return merged_ ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return merged_ ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return widget()->property(valueProperty).toString();
        }
        return QAccessibleWidget::text(kind);
    }

private:
    bool merged_;
    bool hidden_;
};

/// PickerAccessible is a combo box named by its label, with its current row as its value and
/// its list of rows as its one child, as Qt's own interface has it. The current row is also
/// its text, read only: the accessibility bus carries no text value for a combo box, and
/// screen readers read a combo box's text as what it shows.
class PickerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PickerAccessible(QComboBox* picker)
        : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The text interface over the current row: no selection, no caret to move.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString shown = picker()->currentText();
        if (end < 0 || end > shown.size()) {
            end = static_cast<int>(shown.size());
        }
        return start < 0 || start >= end ? QString() : shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(picker()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return picker()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == picker()->view() ? 0 : -1;
    }
    // The label beside a picker is shorter than the picker's own label, and screen readers
    // speak the one they find by relation before the name.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        related.removeIf(
            [](const auto& relation) { return relation.second.testFlag(QAccessible::Label); });
        return related;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            return;
        }
        if (picker()->view()->isVisible()) {
            picker()->hidePopup();
        } else {
            picker()->showPopup();
        }
    }

private:
    QComboBox* picker() const { return static_cast<QComboBox*>(widget()); }
};

/// DisclosureAccessible is a button that shows or hides a group: expanded while its button is
/// checked, collapsed otherwise.
class DisclosureAccessible : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = static_cast<QAbstractButton*>(widget())->isChecked();
        state.checkable = false;
        state.checked = false;
        state.pressed = false;
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<QAbstractButton*>(widget())->click();
        }
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    switch (static_cast<Kind>(object->property(kindProperty).toInt())) {
    case Kind::picker:
        if (auto* picker = qobject_cast<QComboBox*>(object)) {
            return new PickerAccessible(picker);
        }
        return nullptr;
    case Kind::disclosure:
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            return new DisclosureAccessible(button);
        }
        return nullptr;
    case Kind::plain:
        break;
    }
    const QVariant role = object->property(roleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new KitAccessibleWidget(
        static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()),
        object->property(mergedProperty).toBool(), object->property(hiddenProperty).toBool());
}

bool madeByFactory(QAccessibleInterface* made) {
    return dynamic_cast<KitAccessibleWidget*>(made) || dynamic_cast<PickerAccessible*>(made) ||
           dynamic_cast<DisclosureAccessible*>(made);
}

void setLabel(QWidget* widget, const QString& label) {
    // Setting a name announces a change even when it is the same one.
    if (widget->accessibleName() != label) {
        widget->setAccessibleName(label);
    }
}

void markKind(QWidget* widget, Kind kind) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(kitFactory); });
    widget->setProperty(kindProperty, static_cast<int>(kind));
    // A widget's constructor may already have had Qt make and cache its plain interface (a
    // label announcing its text does): drop it so that the next query comes to the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && !madeByFactory(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void mark(QWidget* widget, QAccessible::Role role, bool merged, const QString& label,
          const QString& hint, const QString& value, bool hidden = false) {
    widget->setProperty(roleProperty, static_cast<int>(role));
    widget->setProperty(mergedProperty, merged);
    widget->setProperty(hiddenProperty, hidden);
    widget->setProperty(valueProperty, value);
    setLabel(widget, label);
    if (widget->accessibleDescription() != hint) {
        widget->setAccessibleDescription(hint);
    }
    markKind(widget, Kind::plain);
}
} // namespace

void markAsHeading(QWidget* widget, const QString& label) {
    mark(widget, QAccessible::Heading, true, label, {}, {});
}

void markAsOneElement(QWidget* widget, const QString& label, const QString& hint,
                      const QString& value) {
    mark(widget, QAccessible::StaticText, true, label, hint, value);
}

bool isInsideOneElement(const QObject* object) {
    for (const QObject* above = object ? object->parent() : nullptr; above != nullptr;
         above = above->parent()) {
        if (above->property(mergedProperty).toBool()) {
            return true;
        }
    }
    return false;
}

void markAsDecorative(QWidget* widget) {
    mark(widget, QAccessible::Graphic, true, {}, {}, {}, true);
}

void markAsContainer(QWidget* widget, const QString& label, const QString& hint) {
    mark(widget, QAccessible::Grouping, false, label, hint, {});
}

void markAsWindow(QWidget* window) {
    // Its name stays its title, which Qt reads for a window without a name of its own.
    window->setProperty(roleProperty, static_cast<int>(QAccessible::Window));
    window->setProperty(mergedProperty, false);
    window->setProperty(hiddenProperty, false);
    markKind(window, Kind::plain);
}

void markAsPicker(QComboBox* picker, const QString& label) {
    setLabel(picker, label);
    if (picker->property(kindProperty).toInt() != static_cast<int>(Kind::picker)) {
        // Qt tells a changed value as a renamed combo box and a change of a selection it
        // cannot show; screen readers take neither from a combo box. The row the arrow keys
        // made current is told as the focus, the way a list's row is, and is spoken.
        QObject::connect(picker, &QComboBox::currentIndexChanged, picker, [picker](int row) {
            if (row < 0 || !picker->hasFocus() || picker->view()->isVisible()) {
                return;
            }
            QAccessibleEvent event(picker->view(), QAccessible::Focus);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        });
    }
    markKind(picker, Kind::picker);
}

void markAsDisclosure(QAbstractButton* button, const QString& label) {
    setLabel(button, label);
    if (button->property(kindProperty).toInt() != static_cast<int>(Kind::disclosure)) {
        // Qt tells a toggled button as checked, which a disclosure never is: it tells the
        // group opening or closing instead.
        QObject::connect(button, &QAbstractButton::toggled, button, [button] {
            QAccessible::State changed;
            changed.expanded = true;
            changed.collapsed = true;
            QAccessibleStateChangeEvent event(button, changed);
            QAccessible::updateAccessibility(&event);
        });
        // Qt 6.4's bridge carries no change of the expanded state to the bus, so a screen
        // reader would say nothing when the user opens or closes the group: it is told too.
        QObject::connect(button, &QAbstractButton::clicked, button, [button] {
            auto* announcer =
                button->findChild<LiveAnnouncer*>(QString(), Qt::FindDirectChildrenOnly);
            if (announcer == nullptr) {
                announcer = new LiveAnnouncer(button);
            }
            announcer->announce(button->isChecked() ? QStringLiteral("expanded")
                                                    : QStringLiteral("collapsed"));
        });
    }
    markKind(button, Kind::disclosure);
}

void markAsNotification(QWidget* widget, const QString& sentence) {
    mark(widget, QAccessible::Notification, true, sentence, {}, {});
}

void markAsList(QWidget* widget, const QString& label) {
    mark(widget, QAccessible::List, false, label, {}, {});
}

void markAsListItem(QWidget* widget, const QString& label) {
    mark(widget, QAccessible::ListItem, true, label, {}, {});
}

} // namespace stowlark
