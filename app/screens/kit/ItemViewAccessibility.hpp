#pragma once

class QAbstractItemView;

namespace stowlark {

/// guardCellQueries makes every question a screen reader asks the view about one of its cells
/// answer with a cell, even for a row that is gone: the rows it heard of may have been
/// replaced (a folder opened, a search run) before its questions arrive. A row that is gone
/// answers as an empty, invisible cell of no row; a row that exists answers as Qt answers it,
/// with one cell object for as long as the rows stay. When the model changes its rows, every
/// cell made goes: a screen reader is told so, and no event or answer comes from one again.
/// Call it before the view is first shown.
void guardCellQueries(QAbstractItemView* view);

} // namespace stowlark
