#pragma once

#include "app/screens/proof/ProofContent.hpp"

#include <QAbstractListModel>
#include <vector>

namespace stowlark {

/// ProofEntriesModel is a destination's recent backups, checks and drills as the rows of a
/// list, newest first: data a view draws, never widgets.
class ProofEntriesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    /// SymbolRole is the name of a row's mark; the display role is its sentence and the
    /// accessible text role its label.
    enum Role { SymbolRole = Qt::UserRole + 1 };

    explicit ProofEntriesModel(std::vector<ProofReport::Entry> entries = {},
                               QObject* parent = nullptr);

    /// setEntries shows other entries in place of all rows; rows the same as those shown are
    /// kept, with a view's current row and a screen reader's place in them.
    void setEntries(const std::vector<ProofReport::Entry>& entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// row is the index-th entry as its row shows it.
    const ProofEntryRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<ProofEntryRow> rows_;
};

} // namespace stowlark
