#include "app/screens/kit/Divider.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>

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

} // namespace stowlark
