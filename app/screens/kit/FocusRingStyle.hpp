#pragma once

#include <QProxyStyle>

namespace stowlark {

/// FocusRingStyle is the desktop's style with one change: the keyboard focus shows as a solid
/// two-pixel ring in the accent colour, which holds 3:1 against the page and the cards in
/// either appearance and looks unlike the outline of a default button. Styles draw focus as
/// a faint tint of the highlight colour, too faint to find.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT
public:
    FocusRingStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

/// focusRingMargin is the room a control that draws its own ring leaves between its edge and
/// its content: the ring and clear space inside it, so that the ring never touches the text.
inline constexpr int focusRingMargin = 4;

/// drawFocusRing draws the focus ring just inside the rectangle, in the accent colour that the
/// palette's appearance takes; over a fill it does not hold 3:1 against (a selected row's
/// highlight), in the one of the palette's text colours that holds most.
void drawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette,
                   const QColor& under = {});

/// focusRingColour is the colour drawFocusRing draws in over the fill (none: the page).
QColor focusRingColour(const QPalette& palette, const QColor& under = {});

} // namespace stowlark
