#pragma once

#include <QString>

class QAbstractButton;
class QComboBox;
class QObject;
class QWidget;

namespace stowlark {

/// markAsHeading makes a screen reader announce the widget as a header with the given label.
void markAsHeading(QWidget* widget, const QString& label);

/// markAsOneElement makes the widget one element with the label, hint and value given, whose
/// children are not read.
void markAsOneElement(QWidget* widget, const QString& label, const QString& hint = {},
                      const QString& value = {});

/// isInsideOneElement tells whether the object lies inside a widget marked as one element,
/// whose children no client can reach.
bool isInsideOneElement(const QObject* object);

/// markAsDecorative hides a decorative symbol from screen readers: it reports itself invisible.
void markAsDecorative(QWidget* widget);

/// markAsContainer makes the widget one container element with a label and a hint whose
/// children stay reachable one by one.
void markAsContainer(QWidget* widget, const QString& label, const QString& hint = {});

/// markAsWindow makes a top-level window of a plain widget a window to screen readers, named
/// by its title: Qt gives such a widget the role of a mere filler, which no screen reader
/// announces as a window.
void markAsWindow(QWidget* window);

/// markAsPicker names a picker by its label, as every platform but Linux already does: Qt's
/// own interface for a combo box on Linux answers its current row as its name, and a screen
/// reader then announces the value alone. The current row stays its value.
void markAsPicker(QComboBox* picker, const QString& label);

/// markAsDisclosure makes a checkable button a disclosure: a button that is expanded while
/// checked and collapsed otherwise, never announced as checked.
void markAsDisclosure(QAbstractButton* button, const QString& label);

/// markAsNotification makes the widget a notification labelled with the sentence it tells.
void markAsNotification(QWidget* widget, const QString& sentence);

/// markAsList makes the widget a list with the label, whose rows are marked as list items.
void markAsList(QWidget* widget, const QString& label);

/// markAsListItem makes the widget one list item with the label, whose children are not read.
void markAsListItem(QWidget* widget, const QString& label);

} // namespace stowlark
