/*
 * Serves a shared listing of browsed items to a Qt view as a two-column table. Only the first
 * shown_ items are rows: setItems resets to at most rowsPerTurn of them, and showMoreRows inserts
 * further batches. Cell texts are built from the item on each request, except sizes, which are
 * cached per row until a new listing arrives. setAppearance supplies the icons, colour and font
 * used in data, and a replaced long listing is freed by the background worker.
 */
#include "app/screens/restore/BrowsedItemsModel.hpp"

#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <QPalette>
#include <algorithm>

namespace stowlark {

namespace {

/// sizeTextsKept is how many formatted sizes are kept before they are formatted anew.
constexpr std::size_t sizeTextsKept = 4096;

} // namespace

BrowsedItemsModel::BrowsedItemsModel(QObject* parent)
    : QAbstractTableModel(parent), work_(std::make_unique<BackgroundWork>(this)) {}

BrowsedItemsModel::~BrowsedItemsModel() = default;

void BrowsedItemsModel::setItems(std::shared_ptr<const std::vector<BrowsedItem>> items) {
    beginResetModel();
    // The old listing is kept in left, not dropped here, so that it can still be handed to the
    // worker below.
    auto left = std::exchange(items_, std::move(items));
    // Only the first batch becomes rows: for 25,000 items, shown_ starts at 10,000.
    shown_ = std::min(items_->size(), rowsPerTurn);
    // Cached sizes are keyed by row number, so a new listing would otherwise show the old
    // listing's sizes.
    sizeTexts_.clear();
    endResetModel();
    // The listing is shared with the browsing model, which has let go of it first: this is
    // its last holder.
    if (left.use_count() == 1 && left->size() > rowsPerTurn) {
        // The task holds the last reference, so reset frees the items on the worker's thread; the
        // completion has nothing to do.
        work_->run(
            [left = std::move(left)](std::stop_token) mutable {
                left.reset();
                return true;
            },
            [](bool) {});
    }
}

bool BrowsedItemsModel::showMoreRows() {
    if (!showsAllRows()) {
        // With 25,000 items and 20,000 shown, more is 5,000 and rows 20,000 to 24,999 are
        // inserted; with all rows shown, no insertion is announced at all.
        const auto more = std::min(items_->size() - shown_, rowsPerTurn);
        beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(shown_ + more) - 1);
        shown_ += more;
        endInsertRows();
    }
    return showsAllRows();
}

void BrowsedItemsModel::setAppearance(const QPalette& palette, const QFont& base) {
    secondary_ = foregroundColour(palette, Foreground::secondary);
    caption_ = textFont(base, TextStyle::caption);
    icons_.clear();
    // Only these three symbols get icons; an item with another symbol has no decoration in data.
    for (const auto* symbol : {"folder", "link", "doc"}) {
        icons_[QString::fromLatin1(symbol)] = symbolIcon(QString::fromLatin1(symbol), secondary_);
    }
    // Items exist, so at least one row is shown and index(0, 0) is valid.
    if (!items_->empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    }
}

const std::optional<QString>& BrowsedItemsModel::sizeText(std::size_t row) const {
    if (const auto kept = sizeTexts_.find(row); kept != sizeTexts_.end()) {
        return kept->second;
    }
    // At the limit the whole cache is dropped, not one entry, and rows are formatted again as they
    // are drawn.
    if (sizeTexts_.size() >= sizeTextsKept) {
        sizeTexts_.clear();
    }
    return sizeTexts_.emplace(row, rowSize((*items_)[row])).first->second;
}

int BrowsedItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int BrowsedItemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QModelIndex BrowsedItemsModel::index(int row, int column, const QModelIndex& parent) const {
    // Bounds are checked against shown_, not the listing's size, so rows not yet added get no
    // index.
    if (parent.isValid() || row < 0 || column < 0 || static_cast<std::size_t>(row) >= shown_ ||
        column >= columnCount_) {
        return {};
    }
    return createIndex(row, column);
}

Qt::ItemFlags BrowsedItemsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this ||
        static_cast<std::size_t>(index.row()) >= shown_ || index.column() >= columnCount_) {
        return {};
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant BrowsedItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& item = (*items_)[static_cast<std::size_t>(index.row())];
    // Roles not handled here fall through to the switch below, where a size cell gets no display
    // text or icon.
    if (index.column() == sizeColumn) {
        switch (role) {
        case Qt::DisplayRole: {
            // Formatted only here: the other roles are asked far more often.
            const auto& size = sizeText(static_cast<std::size_t>(index.row()));
            return size ? QVariant(*size) : QVariant();
        }
        case Qt::AccessibleTextRole: {
            // The row's name is its first cell's: a screen reader reading the row reads this
            // cell's size after it, or nothing for a folder.
            const auto& size = sizeText(static_cast<std::size_t>(index.row()));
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
    // Every other cell rebuilds the row's texts from the item at each request.
    const auto row = browsedRow(item);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == nameColumn ? QVariant(row.name) : QVariant();
    case Qt::DecorationRole:
        if (index.column() == nameColumn) {
            const auto icon = icons_.find(row.symbol);
            // Before setAppearance the icon map is empty, so no cell has a decoration.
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
