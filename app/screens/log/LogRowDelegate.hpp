#pragma once

#include <QStyledItemDelegate>

namespace stowlark {

/// LogRowDelegate draws a Log row from its model's roles: the time of day and the level in the
/// monospaced caption font (the level red for an error, else secondary, in a column 62 wide),
/// then the message in the callout font, wrapped onto as many lines as it needs, the three on
/// one first baseline; the current row of a focused list shows the focus ring. A double click on
/// a row opens its message as read-only text over it, whose text the user can select.
class LogRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    /// setModelData changes nothing: the text is only read.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace stowlark
