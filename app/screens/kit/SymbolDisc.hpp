#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

namespace stowlark {

/// SymbolDisc is a decorative icon: a tinted circle with a symbol centred on it.
class SymbolDisc : public QWidget {
    Q_OBJECT
public:
    /// SymbolDisc draws the circle of the diameter in the tint at the fill opacity, and the
    /// symbol at its size in the full tint; sizes in logical pixels.
    SymbolDisc(const QString& symbol, int diameter, int symbolPixels, const AdaptiveColor& tint,
               double fillOpacity, QWidget* parent = nullptr);

    /// setLook draws another symbol in another tint, in place.
    void setLook(const QString& symbol, const AdaptiveColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int symbolPixels_;
    AdaptiveColor tint_;
    double fillOpacity_;
};

} // namespace stowlark
