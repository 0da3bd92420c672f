#pragma once

// What the onboarding tests share: the accessible labels of the sheet's widgets.
#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace stowlark::test {

inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

/// accessibleNames are the labels of the widget's descendants with the object name.
inline QStringList accessibleNames(QWidget* root, const QString& objectName) {
    QStringList names;
    for (QWidget* widget : root->findChildren<QWidget*>(objectName)) {
        names << accessibleName(widget);
    }
    return names;
}

} // namespace stowlark::test
