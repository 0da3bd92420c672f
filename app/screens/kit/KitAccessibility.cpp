#include "app/screens/kit/KitAccessibility.hpp"

#include <QAccessibleWidget>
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

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    const QVariant role = object->property(roleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new KitAccessibleWidget(
        static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()),
        object->property(mergedProperty).toBool(), object->property(hiddenProperty).toBool());
}

void mark(QWidget* widget, QAccessible::Role role, bool merged, const QString& label,
          const QString& hint, const QString& value, bool hidden = false) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(kitFactory); });
    widget->setProperty(roleProperty, static_cast<int>(role));
    widget->setProperty(mergedProperty, merged);
    widget->setProperty(hiddenProperty, hidden);
    widget->setProperty(valueProperty, value);
    widget->setAccessibleName(label);
    widget->setAccessibleDescription(hint);
    // A widget's constructor may already have had Qt make and cache its plain interface (a
    // label announcing its text does): drop it so that the next query comes to the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && !dynamic_cast<KitAccessibleWidget*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}
} // namespace

void markAsHeading(QWidget* widget, const QString& label) {
    mark(widget, QAccessible::Heading, true, label, {}, {});
}

void markAsOneElement(QWidget* widget, const QString& label, const QString& hint,
                      const QString& value) {
    mark(widget, QAccessible::StaticText, true, label, hint, value);
}

void markAsDecorative(QWidget* widget) {
    mark(widget, QAccessible::Graphic, true, {}, {}, {}, true);
}

void markAsContainer(QWidget* widget, const QString& label, const QString& hint) {
    mark(widget, QAccessible::Grouping, false, label, hint, {});
}

} // namespace stowlark
