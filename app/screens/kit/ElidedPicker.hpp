#pragma once

#include <QComboBox>

namespace stowlark {

/// ElidedPicker is a picker that draws a row too long for it cut at its end with "…", where
/// Qt's own clips it mid-letter, and shows the whole row as a tooltip then. A screen reader
/// reads the whole row as its value either way.
class ElidedPicker : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// textRoom is the width the style draws the current row in.
    int textRoom(const QStyleOptionComboBox& option) const;
};

} // namespace stowlark
