#pragma once

#include "app/screens/kit/Palette.hpp"

#include <QWidget>

namespace stowlark {

/// StateHeadline is a health state at the head of a card: its symbol on a faint disc of its
/// colour, its name and a headline below it, read as one element.
class StateHeadline : public QWidget {
    Q_OBJECT
public:
    StateHeadline(const QString& symbol, const AdaptiveColor& colour, const QString& name,
                  const QString& headline, const QString& accessibleLabel,
                  QWidget* parent = nullptr);
};

} // namespace stowlark
