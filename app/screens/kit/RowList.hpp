#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace stowlark {

/// RowList is a list of rows, each one element read as a list item, that is one stop of the
/// keyboard: the arrow keys, Home, End, Page Up and Page Down move through its rows, the current
/// row shows the focus ring and a screen reader hears it as the focus.
class RowList : public QWidget {
    Q_OBJECT
public:
    /// RowList is labelled for screen readers; it scrolls its current row into the area's view.
    RowList(const QString& label, QScrollArea& scroll, QWidget* parent = nullptr);

    /// setRows replaces the rows, which the list takes ownership of. While the list has the
    /// focus the current row stays the row of the same object name, else the same position;
    /// without the focus the first row becomes current.
    void setRows(const std::vector<QWidget*>& rows);

    int currentRow() const { return current_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QWidget* row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setCurrent(int index);
    void tellCurrent();

    QScrollArea& scroll_;
    QVBoxLayout* column_;
    std::vector<QWidget*> rows_;
    int current_ = 0;
};

} // namespace stowlark
