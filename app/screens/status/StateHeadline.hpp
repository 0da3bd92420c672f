#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

class QLabel;

namespace stowlark {

class SymbolDisc;

/// StateHeadline is a health state at the head of a card: its symbol on a faint disc of its
/// colour, its name and a headline below it, read as one element.
class StateHeadline : public QWidget {
    Q_OBJECT
public:
    StateHeadline(const QString& symbol, const AdaptiveColor& colour, const QString& name,
                  const QString& headline, const QString& accessibleLabel,
                  QWidget* parent = nullptr);

    /// setContent shows another state in the widgets already made.
    void setContent(const QString& symbol, const AdaptiveColor& colour, const QString& name,
                    const QString& headline, const QString& accessibleLabel);

private:
    SymbolDisc* badge_;
    QLabel* name_;
    QLabel* headline_;
};

} // namespace stowlark
