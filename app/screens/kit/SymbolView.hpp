#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

namespace stowlark {

/// SymbolView is a decorative system symbol in one colour that follows the appearance.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int pixels, const AdaptiveColor& colour,
               QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    /// setLook draws another symbol in another colour, in place.
    void setLook(const QString& symbol, const AdaptiveColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int pixels_;
    AdaptiveColor colour_;
};

} // namespace stowlark
