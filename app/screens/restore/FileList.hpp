#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QTreeView>
#include <functional>

namespace stowlark {

/// FileList is the restore screen's file list: Return on a folder opens it and on a file
/// selects it, never reaching the screen's default action, the restore, and a press tells the
/// screen before it changes the selection. A screen reader hears which row is current whenever the
/// focus arrives or the rows change under it, not only when an arrow key moves it, and whatever row
/// it asks about, of this folder or of one just left, it is answered with a cell.
class FileList : public QTreeView {
public:
    explicit FileList(QWidget* parent = nullptr);

    std::function<bool(const QModelIndex&)> openOnReturn;
    std::function<void()> beforePress;

    void reset() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void tellCurrentRow();

    QElapsedTimer lastPress_;
    QPoint lastPressAt_;
};

} // namespace stowlark
