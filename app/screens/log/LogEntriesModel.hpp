#pragma once

#include "app/screens/log/LogContent.hpp"
#include "core/history/HistoryRecords.hpp"

#include <QAbstractListModel>
#include <vector>

namespace stowlark {

/// LogEntriesModel is the Log screen's lines as the rows of a list, newest first: rows are data
/// a view draws as they come into sight, never widgets. Lines newer than those shown join at
/// the top without touching the others; a new set of lines (another level) replaces them all.
class LogEntriesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    /// Role is what a row tells its view beside its message (the display role) and its
    /// accessible label (the accessible text role).
    enum Role { TimeRole = Qt::UserRole + 1, LevelRole, IsErrorRole };

    explicit LogEntriesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// flags let a row open for reading its message's text, never for changing it.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// replace shows these lines, newest first, in place of those shown; with their rows where
    /// they were made already.
    void replace(std::vector<LogEntry> entries);
    void replace(std::vector<LogEntry> entries, std::vector<LogRow> rows);
    /// addNewer puts lines newer than those shown above them, newest first, and lets the
    /// oldest go beyond logShownLimit rows; as many new lines as the limit replace them all.
    void addNewer(std::vector<LogEntry> newer);

    const std::vector<LogEntry>& entries() const { return entries_; }
    /// row is the index-th line as its row shows it.
    const LogRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<LogEntry> entries_;
    std::vector<LogRow> rows_;
};

} // namespace stowlark
