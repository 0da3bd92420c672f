/*
 * Draws the keyboard focus as a rounded accent ring through a proxy over the desktop style.
 * Focus-rect primitives are replaced by the ring, and push buttons and combo boxes that have
 * keyboard focus are drawn unfocused with the ring on top. drawFocusRing and focusRingColour are
 * also free functions, so controls that paint themselves can draw the same ring.
 */
#include "app/screens/kit/FocusRingStyle.hpp"

#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/Palette.hpp"

#include <QPainter>
#include <QStyleOption>

namespace stowlark {

namespace {
constexpr double ringWidth = 2.0;
constexpr double ringRadius = 4.0;

// Both flags are needed: a focus given by a mouse click has State_HasFocus without
// State_KeyboardFocusChange and shows no ring.
bool showsKeyboardFocus(const QStyleOption* option) {
    return option->state.testFlag(QStyle::State_HasFocus) &&
           option->state.testFlag(QStyle::State_KeyboardFocusChange);
}
} // namespace

// An invalid `under` means the page, where the accent is used as is. Over a fill the accent fails
// against, the ring takes whichever of the highlighted-text and window-text colours contrasts more
// with that fill, even if neither reaches the indicator ratio.
QColor focusRingColour(const QPalette& palette, const QColor& under) {
    const QColor accent = Palette::accent().resolved(palette);
    if (!under.isValid() || Contrast::ratio(accent, under) >= Contrast::indicator) {
        return accent;
    }
    const QColor highlighted = palette.color(QPalette::HighlightedText);
    const QColor text = palette.color(QPalette::WindowText);
    return Contrast::ratio(highlighted, under) >= Contrast::ratio(text, under) ? highlighted : text;
}

void drawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette,
                   const QColor& under) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColour(palette, under), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so a 2-pixel pen would reach 1 pixel outside the rectangle;
    // insetting by half the width keeps the whole stroke inside it.
    const double inset = ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), ringRadius,
                            ringRadius);
    painter.restore();
}

FocusRingStyle::FocusRingStyle() = default;

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    // The style's own focus rectangle is never drawn; the ring takes its place, over the option's
    // background colour when the option is a focus-rect option.
    if (element == PE_FrameFocusRect) {
        // As the styles do: only once the keyboard has moved the focus in the window.
        if (option->state.testFlag(State_KeyboardFocusChange)) {
            const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
            drawFocusRing(*painter, option->rect, option->palette,
                          focus ? focus->backgroundColor : QColor());
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Every other control, and a push button without keyboard focus, is drawn by the base style
    // unchanged.
    if (element != CE_PushButton || !showsKeyboardFocus(option)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The button is drawn as if unfocused, so that its own faint focus tint, the same as a
    // default button's outline, gives way to the ring around it.
    QStyleOptionButton unfocused = *qstyleoption_cast<const QStyleOptionButton*>(option);
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    // Drawn after the button, so the ring lies on top of its frame; no fill is passed, so it takes
    // the page's accent.
    drawFocusRing(*painter, option->rect, option->palette);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    // Same as for push buttons: only a combo box with keyboard focus is redrawn unfocused and
    // ringed.
    if (control != CC_ComboBox || !showsKeyboardFocus(option)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A picker's own focus outline is a faint shade of the highlight: the ring replaces it.
    QStyleOptionComboBox unfocused = *qstyleoption_cast<const QStyleOptionComboBox*>(option);
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawComplexControl(control, &unfocused, painter, widget);
    drawFocusRing(*painter, option->rect, option->palette);
}

} // namespace stowlark
