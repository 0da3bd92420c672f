#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <vector>

namespace stowlark {

/// FileList is the restore screen's file list: Return on a folder opens it and on a file
/// selects it, never reaching the restore, and a press tells the screen before it changes the
/// selection. The keys that move the current row (arrows, Home, End, the page keys, a typed
/// name) move it alone: only Space, Return, Shift with a moving key, and clicks choose rows, so
/// that what is restored is what the user chose and heard. Return's selection is told, and so
/// is a later key that drops a row Return selected, since screen readers speak neither. A
/// screen reader hears which row is current whenever the focus arrives or the rows change under it,
/// not only when an arrow key moves it, and whatever row it asks about, of this folder or of one
/// just left, it is answered with a cell.
class FileList : public QTreeView {
public:
    explicit FileList(QWidget* parent = nullptr);

    std::function<bool(const QModelIndex&)> openOnReturn;
    std::function<void()> beforePress;
    /// tell speaks a sentence without moving the focus.
    std::function<void(const QString&)> tell;
    /// rowsComplete says whether the model's rows are all in. While they come a slice at a
    /// time, each slice ends the cells a screen reader was given, so no row is made current
    /// until the last one is in; the screen then calls placeCurrentRow.
    std::function<bool()> rowsComplete;

    void reset() override;
    /// placeCurrentRow makes the first row current, without selecting it, where the list has
    /// the focus and no current row: a folder opened from the keyboard leaves none, and the
    /// next arrow would be the first thing told.
    void placeCurrentRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    /// tellReturnsRowsDropped tells the rows Return selected that the change deselected.
    void tellReturnsRowsDropped(const QItemSelection& deselected);

    QElapsedTimer lastPress_;
    QPoint lastPressAt_;
    /// currentMoves_ counts the moves of the current row; currentJustMoved_ is whether one
    /// came in this turn of the event loop, its focus told with the row's selection.
    std::uint64_t currentMoves_ = 0;
    bool currentJustMoved_ = false;
    /// selectingByUser_ is true while a key or a click of the user's is handled.
    bool selectingByUser_ = false;
    /// selectingByKey_ is true while a key of the user's is handled.
    bool selectingByKey_ = false;
    /// selectedByReturn_ are the rows Return selected and no change has deselected since.
    std::vector<QPersistentModelIndex> selectedByReturn_;
};

} // namespace stowlark
