#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <map>
#include <memory>
#include <vector>

class QPalette;

namespace stowlark {

// Forward-declared: moc cannot read the calendar headers the item's date brings in.
struct BrowsedItem;

/// BrowsedItemsModel is the restore screen's file list as a Qt item model: one row per item of
/// the listing, in its order, with the name (and symbol) in the first column and the size in
/// the second. Rows are drawn from the items as they are shown, so a large folder costs
/// nothing up front.
class BrowsedItemsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nameColumn, sizeColumn, columnCount_ };

    explicit BrowsedItemsModel(QObject* parent = nullptr);
    ~BrowsedItemsModel() override;

    /// setItems replaces the listing, shared with the model that made it; the view's
    /// selection is reset with it.
    void setItems(std::shared_ptr<const std::vector<BrowsedItem>> items);
    const std::vector<BrowsedItem>& items() const { return *items_; }
    const std::shared_ptr<const std::vector<BrowsedItem>>& sharedItems() const { return items_; }

    /// setAppearance draws the symbols and sizes in the palette's secondary foreground and
    /// the caption font made from the base font.
    void setAppearance(const QPalette& palette, const QFont& base);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const std::vector<BrowsedItem>> items_ =
        std::make_shared<const std::vector<BrowsedItem>>();
    std::map<QString, QIcon> icons_;
    QColor secondary_;
    QFont caption_;
};

} // namespace stowlark
