#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

namespace stowlark {

/// chipBackground is what lies behind a chip's title: its tinted fill over the card it sits on.
QColor chipBackground(const QColor& tint, Appearance appearance);

/// chipTitleColour is the colour of a chip's title: its tint where that reads as text on the
/// chip, else the tint's nearest shade that does. The fill, outline and symbol keep the tint.
QColor chipTitleColour(const QColor& tint, Appearance appearance);

/// StatusChip is a small tinted capsule with a symbol and a word.
class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(const QString& symbol, const QString& title, const AdaptiveColor& tint,
               QWidget* parent = nullptr);

    QString title() const { return title_; }
    /// setLook shows another symbol, title and tint in place.
    void setLook(const QString& symbol, const QString& title, const AdaptiveColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString symbol_;
    QString title_;
    AdaptiveColor tint_;
};

} // namespace stowlark
