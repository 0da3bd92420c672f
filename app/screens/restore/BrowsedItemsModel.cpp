#include "app/screens/restore/BrowsedItemsModel.hpp"

#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <QPalette>

namespace stowlark {

BrowsedItemsModel::BrowsedItemsModel(QObject* parent) : QAbstractTableModel(parent) {}

BrowsedItemsModel::~BrowsedItemsModel() = default;

void BrowsedItemsModel::setItems(std::shared_ptr<const std::vector<BrowsedItem>> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void BrowsedItemsModel::setAppearance(const QPalette& palette, const QFont& base) {
    secondary_ = foregroundColour(palette, Foreground::secondary);
    caption_ = textFont(base, TextStyle::caption);
    icons_.clear();
    for (const auto* symbol : {"folder", "link", "doc"}) {
        icons_[QString::fromLatin1(symbol)] = symbolIcon(QString::fromLatin1(symbol), secondary_);
    }
    if (!items_->empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    }
}

int BrowsedItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_->size());
}

int BrowsedItemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant BrowsedItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& item = (*items_)[static_cast<std::size_t>(index.row())];
    if (index.column() == sizeColumn) {
        switch (role) {
        case Qt::DisplayRole: {
            // Formatted only here: the other roles are asked far more often.
            const auto size = rowSize(item);
            return size ? QVariant(*size) : QVariant();
        }
        case Qt::AccessibleTextRole: {
            // The row's name is its first cell's: a screen reader reading the row reads this
            // cell's size after it, or nothing for a folder.
            const auto size = rowSize(item);
            return size ? QVariant(*size) : QVariant(QString());
        }
        case Qt::AccessibleDescriptionRole:
            return QVariant(QString());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return secondary_;
        case Qt::FontRole:
            return caption_;
        default:
            break;
        }
    }
    const auto row = browsedRow(item);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == nameColumn ? QVariant(row.name) : QVariant();
    case Qt::DecorationRole:
        if (index.column() == nameColumn) {
            const auto icon = icons_.find(row.symbol);
            return icon == icons_.end() ? QVariant() : QVariant(icon->second);
        }
        return {};
    case Qt::AccessibleTextRole:
        return row.accessibleName;
    case Qt::AccessibleDescriptionRole:
        return row.accessibleHint;
    default:
        return {};
    }
}

} // namespace stowlark
