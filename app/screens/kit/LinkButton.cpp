/*
 * Paints a push button as link text: its title in the accent colour, darker while pressed,
 * underlined while the mouse is over it, with the style's focus frame around the edge while it has
 * focus. The size hint keeps focusRingMargin clear on every side, so text and ring never meet, and
 * the fixed size policy holds the button at that hint.
 */
#include "app/screens/kit/LinkButton.hpp"

#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/Palette.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace stowlark {

LinkButton::LinkButton(const QString& title, TextStyle style, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setFont(textFont(QApplication::font(), style));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover); // repaint on entering and leaving, for the underline
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // For example, an advance of 60 and a margin of 3 give a width of 60 + 2 + 6 = 68.
    return {metrics.horizontalAdvance(text()) + 2 + 2 * focusRingMargin,
            metrics.height() + 2 * focusRingMargin};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = Palette::accent().resolved(palette());
    // darker(130) divides the colour's value by 1.3, dimming the link while pressed.
    if (isDown()) {
        colour = colour.darker(130);
    }
    QFont shown = font();
    // underMouse is repainted on entering and leaving only because WA_Hover is set in the
    // constructor.
    shown.setUnderline(underMouse());
    painter.setFont(shown);
    painter.setPen(colour);
    // The ring goes around the edge; the text keeps clear of it.
    painter.drawText(rect().marginsRemoved(QMargins(focusRingMargin, focusRingMargin,
                                                    focusRingMargin, focusRingMargin)),
                     Qt::AlignLeading | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace stowlark
