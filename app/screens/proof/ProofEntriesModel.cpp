/*
 * Holds the entries as ready-made rows, so a view that draws or measures a row never converts an
 * entry again.
 */
#include "app/screens/proof/ProofEntriesModel.hpp"

namespace stowlark {

ProofEntriesModel::ProofEntriesModel(std::vector<ProofReport::Entry> entries, QObject* parent)
    : QAbstractListModel(parent) {
    rows_.reserve(entries.size());
    for (const ProofReport::Entry& entry : entries) {
        rows_.push_back(proofEntryRow(entry));
    }
}

void ProofEntriesModel::setEntries(const std::vector<ProofReport::Entry>& entries) {
    std::vector<ProofEntryRow> rows;
    rows.reserve(entries.size());
    for (const ProofReport::Entry& entry : entries) {
        rows.push_back(proofEntryRow(entry));
    }
    // The comparison covers every row: one differing row resets the whole model, and an identical
    // list sends no signal at all.
    if (rows == rows_) {
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ProofEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProofEntriesModel::data(const QModelIndex& index, int role) const {
    // Rows out of range return an empty value rather than reaching row(), whose at() would throw.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ProofEntryRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.sentence;
    case Qt::AccessibleTextRole:
        return shown.accessibleLabel;
    case SymbolRole:
        return shown.mark.symbol;
    default:
        return {};
    }
}

} // namespace stowlark
