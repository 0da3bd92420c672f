#pragma once

#include <QString>

class QWidget;

namespace stowlark {

/// markAsHeading makes a screen reader announce the widget as a header with the given label.
void markAsHeading(QWidget* widget, const QString& label);

/// markAsOneElement makes the widget one element with the label, hint and value given, whose
/// children are not read.
void markAsOneElement(QWidget* widget, const QString& label, const QString& hint = {},
                      const QString& value = {});

/// markAsDecorative hides a decorative symbol from screen readers: it reports itself invisible.
void markAsDecorative(QWidget* widget);

/// markAsContainer makes the widget one container element with a label and a hint whose
/// children stay reachable one by one.
void markAsContainer(QWidget* widget, const QString& label, const QString& hint = {});

} // namespace stowlark
