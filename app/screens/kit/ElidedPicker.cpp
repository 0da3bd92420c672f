#include "app/screens/kit/ElidedPicker.hpp"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace stowlark {

void ElidedPicker::paintEvent(QPaintEvent*) {
    // As QComboBox draws itself, with the text elided to the room its style gives it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText =
        option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, textRoom(option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ElidedPicker::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QComboBox::event(event);
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (option.fontMetrics.horizontalAdvance(currentText()) > textRoom(option)) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), currentText(), this);
    } else {
        QToolTip::hideText();
    }
    return true;
}

int ElidedPicker::textRoom(const QStyleOptionComboBox& option) const {
    // The style's text field, less the pixel it keeps clear on either side.
    return style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
               .width() -
           2;
}

} // namespace stowlark
