/*
 * Paints two plain surfaces from the shared palette, a one-pixel hairline and a page background,
 * and builds a sheet on the latter. Colours are resolved at each paint, so a palette change shows
 * at the next repaint.
 */
#include "app/screens/kit/Divider.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace stowlark {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::hairline().resolved(palette()));
}

void PageBackground::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
}

// The sheet's own layout holds only the background page, and content goes into the returned
// column, which the page owns.
QVBoxLayout* sheetPageLayout(QWidget* sheet, int spacing) {
    auto* page = new PageBackground;
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(28, 28, 28, 28);
    root->setSpacing(spacing);
    return root;
}

} // namespace stowlark
