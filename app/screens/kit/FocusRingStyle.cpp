#include "app/screens/kit/FocusRingStyle.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>
#include <QStyleOption>

namespace stowlark {

namespace {
constexpr double ringWidth = 2.0;
constexpr double ringRadius = 4.0;

bool showsKeyboardFocus(const QStyleOption* option) {
    return option->state.testFlag(QStyle::State_HasFocus) &&
           option->state.testFlag(QStyle::State_KeyboardFocusChange);
}
} // namespace

void drawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::accent().resolved(palette), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), ringRadius,
                            ringRadius);
    painter.restore();
}

FocusRingStyle::FocusRingStyle() = default;

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // As the styles do: only once the keyboard has moved the focus in the window.
        if (option->state.testFlag(State_KeyboardFocusChange)) {
            drawFocusRing(*painter, option->rect, option->palette);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element != CE_PushButton || !showsKeyboardFocus(option)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The button is drawn as if unfocused, so that its own faint focus tint, the same as a
    // default button's outline, gives way to the ring around it.
    QStyleOptionButton unfocused = *qstyleoption_cast<const QStyleOptionButton*>(option);
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    drawFocusRing(*painter, option->rect, option->palette);
}

} // namespace stowlark
