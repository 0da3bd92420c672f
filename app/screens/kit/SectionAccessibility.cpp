#include "app/screens/kit/SectionAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace stowlark {

namespace {

constexpr const char* sectionProperty = "stowlarkSection";

QAccessibleInterface* sectionFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() ||
        !object->property(sectionProperty).toBool()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Section);
}

} // namespace

void tellAsSection(QWidget* widget) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(sectionFactory); });
    widget->setProperty(sectionProperty, true);
    // An interface Qt made before, as a filler, is dropped, so that the next query comes to
    // the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != QAccessible::Section) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace stowlark
