/*
 * A keyboard-navigable column of row widgets inside a scroll area. setRows swaps the rows in above
 * a trailing stretch, and key presses move current_. Every move scrolls the row into view,
 * repaints the focus ring over it and reports it to assistive tech as the focus. current_ indexes
 * rows_ and is clamped whenever the rows change.
 */
#include "app/screens/kit/RowList.hpp"

#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/KitAccessibility.hpp"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace stowlark {

RowList::RowList(const QString& label, QScrollArea& scroll, QWidget* parent)
    : QWidget(parent), scroll_(scroll), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The stretch stays last, so rows go in before it at positions 0 to n-1 and sit packed at the
    // top.
    column_->addStretch(1);
    setFocusPolicy(Qt::StrongFocus);
    markAsList(this, label);
}

void RowList::setRows(const std::vector<QWidget*>& rows) {
    // The name is read before the old rows are deleted; an out-of-range current_ gives an empty
    // name, which never matches.
    const QString currentName = current_ < rowCount() ? row(current_)->objectName() : QString();
    for (QWidget* old : rows_) {
        column_->removeWidget(old);
        delete old;
    }
    rows_ = rows;
    int position = 0;
    for (QWidget* added : rows_) {
        column_->insertWidget(position++, added);
    }
    // A row read while the list changes stays current; a list come back to starts at its top.
    const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const QWidget* added) {
        return !currentName.isEmpty() && added->objectName() == currentName;
    });
    if (!hasFocus()) {
        current_ = 0;
    } else if (same != rows_.end()) {
        current_ = static_cast<int>(same - rows_.begin());
    } else {
        // Focused but the named row is gone: keep the position, clamped; e.g. current 7 with 5 new
        // rows becomes 4, and an empty list gives 0.
        current_ = std::clamp(current_, 0, std::max(0, rowCount() - 1));
    }
    update();
}

void RowList::keyPressEvent(QKeyEvent* event) {
    if (rows_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A page is as many rows as the view holds of rows of the current one's height.
    const int page =
        std::max(1, scroll_.viewport()->height() / std::max(1, row(current_)->height()));
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrent(current_ + 1);
        break;
    case Qt::Key_Up:
        setCurrent(current_ - 1);
        break;
    case Qt::Key_Home:
        setCurrent(0);
        break;
    case Qt::Key_End:
        setCurrent(rowCount() - 1);
        break;
    case Qt::Key_PageDown:
        setCurrent(current_ + page);
        break;
    case Qt::Key_PageUp:
        setCurrent(current_ - page);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RowList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!rows_.empty()) {
        scroll_.ensureWidgetVisible(row(current_), 0, 0);
        tellCurrent();
    }
    update();
}

void RowList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void RowList::paintEvent(QPaintEvent*) {
    if (hasFocus() && !rows_.empty()) {
        QPainter painter(this);
        drawFocusRing(painter, row(current_)->geometry(), palette());
    }
}

void RowList::setCurrent(int index) {
    // keyPressEvent returns early on an empty list, so rowCount() - 1 is at least 0 here and the
    // clamp range is valid.
    index = std::clamp(index, 0, rowCount() - 1);
    if (index == current_) {
        return;
    }
    current_ = index;
    scroll_.ensureWidgetVisible(row(current_), 0, 0);
    update();
    tellCurrent();
}

void RowList::tellCurrent() {
    // The list keeps the keyboard; its current row is told as the focus, as a list view's is.
    QAccessibleEvent event(row(current_), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace stowlark
