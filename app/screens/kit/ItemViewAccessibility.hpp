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

} // namespace stowlark
