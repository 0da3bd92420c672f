#pragma once

#include <QStyledItemDelegate>

namespace stowlark {

/// LogRowDelegate draws a Log row from its model's roles: the time of day and the level in the
/// monospaced caption font (the level red for an error, else secondary, in a column 62 wide),
/// then the message in the callout font, wrapped onto as many lines as it needs, the three on
/// one first baseline; the current row of a focused list shows the focus ring.
class LogRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace stowlark
