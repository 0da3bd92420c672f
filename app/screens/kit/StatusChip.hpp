#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

namespace stowlark {

/// StatusChip is a small tinted capsule with a symbol and a word.
class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(const QString& symbol, const QString& title, const AdaptiveColor& tint,
               QWidget* parent = nullptr);

    QString title() const { return title_; }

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
