#include "app/screens/kit/Card.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace stowlark {

Card::Card(double padding, double radius, QWidget* content, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (content) {
        // The content spans the card; its own layout holds its parts at the leading edge.
        layout->addWidget(content);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.05f));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is 1 wide inside the shape: stroke the path half a pixel in from the edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, radius_ - 0.5, radius_ - 0.5);
    painter.fillPath(path, Palette::cardBackground().resolved(palette()));
    painter.setPen(QPen(Palette::hairline().resolved(palette()), 1));
    painter.drawPath(path);
}

} // namespace stowlark
