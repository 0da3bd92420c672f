/*
 * Holds the Log screen's lines and their prepared rows in two vectors, index for index, newest
 * first. replace resets the whole model. addNewer inserts at the top and trims the tail, so views
 * learn of only the rows that changed. data answers each role from the prepared row, so drawing
 * formats nothing.
 */
#include "app/screens/log/LogEntriesModel.hpp"

namespace stowlark {

LogEntriesModel::LogEntriesModel(QObject* parent) : QAbstractListModel(parent) {}

int LogEntriesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const LogRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // What Copy takes of the current row: its message.
        return shown.message;
    case Qt::AccessibleTextRole:
        return shown.accessibleLabel;
    case TimeRole:
        return shown.time;
    case LevelRole:
        return shown.level;
    case IsErrorRole:
        return shown.isError;
    default:
        return {};
    }
}

Qt::ItemFlags LogEntriesModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

void LogEntriesModel::replace(std::vector<LogEntry> entries) {
    auto rows = logRows(entries);
    replace(std::move(entries), std::move(rows));
}

void LogEntriesModel::replace(std::vector<LogEntry> entries, std::vector<LogRow> rows) {
    // A reset is used because every row may differ. rows_ and entries_ must keep the same length.
    beginResetModel();
    rows_ = std::move(rows);
    entries_ = std::move(entries);
    endResetModel();
}

void LogEntriesModel::addNewer(std::vector<LogEntry> newer) {
    if (newer.empty()) {
        return;
    }
    // With 1000 or more new lines, none of the old ones would survive the trim, so the newest 1000
    // replace everything in one reset.
    if (newer.size() >= logShownLimit) {
        newer.resize(logShownLimit);
        replace(std::move(newer));
        return;
    }
    const int added = static_cast<int>(newer.size());
    beginInsertRows({}, 0, added - 1);
    auto rows = logRows(newer);
    rows_.insert(rows_.begin(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    entries_.insert(entries_.begin(), std::make_move_iterator(newer.begin()),
                    std::make_move_iterator(newer.end()));
    endInsertRows();
    // For example, 990 shown plus 20 new make 1010 after the insert, and rows 1000 to 1009 are
    // removed.
    if (entries_.size() > logShownLimit) {
        const int first = static_cast<int>(logShownLimit);
        beginRemoveRows({}, first, rowCount() - 1);
        rows_.resize(logShownLimit);
        entries_.resize(logShownLimit);
        endRemoveRows();
    }
}

} // namespace stowlark
