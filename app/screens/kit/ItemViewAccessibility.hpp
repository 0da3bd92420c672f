#pragma once

class QAbstractItemView;

namespace stowlark {

/// guardCellQueries makes every question a screen reader asks the view about one of its cells
/// answer with a cell, even for a row that is gone: the rows it heard of may have been
/// replaced (a folder opened, a search run) before its questions arrive. A row that is gone
/// answers as an empty, invisible cell of no row; a row that exists answers as Qt answers it,
/// with one cell object for as long as the rows stay. When the model changes its rows, every
/// cell made becomes a cell of no row, still answering, and nothing is told of it: what a
/// screen reader hears next is the row the focus moves to, never the whole view.
/// Call it before the view is first shown.
void guardCellQueries(QAbstractItemView* view);

/// tellRowsAsOneCell has a screen reader told each row of a guarded view as its first cell
/// alone, named with what the row's other cells say after it: "File a.txt, 1 KB". A screen
/// reader reading a whole row reads one cell, where it read each cell of the row, with a dozen
/// round trips for each. Where the user chooses several rows, a chosen row ends with
/// ", selected". The view's rows must be its model's rows under its root.
void tellRowsAsOneCell(QAbstractItemView* view);

/// rowAsOneCell is whether the view's rows are told as their first cell alone.
bool rowAsOneCell(const QAbstractItemView* view);

/// tellCurrentRowOnFocus has a screen reader told the view's current row whenever the focus
/// comes to the view, after the view itself: Qt tells the row first and then the view, which
/// a screen reader speaks as the whole list and its count, the row unsaid.
void tellCurrentRowOnFocus(QAbstractItemView* view);

} // namespace stowlark
