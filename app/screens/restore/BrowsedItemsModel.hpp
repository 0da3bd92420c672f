#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPalette;

namespace stowlark {

class BackgroundWork;

// Forward-declared: moc cannot read the calendar headers the item's date brings in.
struct BrowsedItem;

/// BrowsedItemsModel is the restore screen's file list as a Qt item model: one row per item of
/// the listing, in its order, with the name (and symbol) in the first column and the size in
/// the second. Rows are drawn from the items as they are shown, so a large folder costs
/// nothing up front. A listing longer than rowsPerTurn shows that many rows at first and the
/// rest rowsPerTurn at a time (showMoreRows), one turn of the event loop each: a view lays out
/// every row it holds at each change, which for a folder of 100,000 rows in one go held the
/// GUI thread for several frames.
class BrowsedItemsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nameColumn, sizeColumn, columnCount_ };

    /// rowsPerTurn is how many rows one turn adds: a view then lays out at most its rows so far
    /// and this many new ones, within a few milliseconds for a folder of 100,000.
    static constexpr std::size_t rowsPerTurn = 10000;

    explicit BrowsedItemsModel(QObject* parent = nullptr);
    ~BrowsedItemsModel() override;

    /// setItems replaces the listing, shared with the model that made it, and shows its first
    /// rowsPerTurn rows; the view's selection is reset with it. A long listing left behind is
    /// let go of on a thread of its own.
    void setItems(std::shared_ptr<const std::vector<BrowsedItem>> items);
    /// showMoreRows adds the next rowsPerTurn rows of the listing, in one insertion, and
    /// answers whether every row is shown.
    bool showMoreRows();
    /// showsAllRows is whether every item of the listing is a row.
    bool showsAllRows() const { return shown_ == items_->size(); }
    /// items is the whole listing, its rows still to come included.
    const std::vector<BrowsedItem>& items() const { return *items_; }
    const std::shared_ptr<const std::vector<BrowsedItem>>& sharedItems() const { return items_; }

    /// setAppearance draws the symbols and sizes in the palette's secondary foreground and
    /// the caption font made from the base font.
    void setAppearance(const QPalette& palette, const QFont& base);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The view asks for the index and flags of every row at each layout: answered without the
    // table model's checks through rowCount and parent.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    /// sizeText is the row's size as shown, formatted once: a view paints its rows again at
    /// every change, and each formatting makes an ICU number formatter.
    const std::optional<QString>& sizeText(std::size_t row) const;

    std::shared_ptr<const std::vector<BrowsedItem>> items_ =
        std::make_shared<const std::vector<BrowsedItem>>();
    /// shown_ is how many items, from the first, are rows.
    std::size_t shown_ = 0;
    /// work_ lets go of long listings: freeing 100,000 items takes the GUI thread for frames.
    std::unique_ptr<BackgroundWork> work_;
    std::map<QString, QIcon> icons_;
    QColor secondary_;
    QFont caption_;
    /// sizeTexts_ holds the sizes formatted for the rows drawn, a few screens' worth at most.
    mutable std::unordered_map<std::size_t, std::optional<QString>> sizeTexts_;
};

} // namespace stowlark
