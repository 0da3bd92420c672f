#include "app/screens/kit/Divider.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>

namespace stowlark {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::hairline().resolved(palette()));
}

} // namespace stowlark
