#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace stowlark {

/// FocusPlace is where the keyboard focus rests inside a page: the focused control and the
/// stops around it, each known by its object name, else its accessible name. A page drawn anew,
/// or a control that disables itself as its work starts, would otherwise let Qt move the focus
/// to the window's first stop, and a screen-reader user would lose their place.
class FocusPlace {
public:
    /// FocusPlace notes the place when the focus rests inside the page; else there is none.
    explicit FocusPlace(const QWidget* page);

    /// holdsFocus tells whether the focus rested inside the page when noted.
    bool holdsFocus() const { return focused_ >= 0; }

    /// restore gives the focus to the same control inside the page (or its new drawing), else
    /// to the nearest stop after it that takes the focus, else the nearest before it.
    void restore(QWidget* page) const;

private:
    std::vector<QString> stops_;
    int focused_ = -1;
};

/// setEnabledKeepingPlace enables or disables the control; a control that holds the focus as it
/// is disabled hands it to the nearest stop of the page first, not to the window's first stop.
void setEnabledKeepingPlace(QWidget* control, bool enabled, QWidget* page);

} // namespace stowlark
