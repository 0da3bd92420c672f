/*
 * Lays out an orange notice: a symbol at the top left, then a column with a wrapped title, a
 * wrapped secondary detail and an optional row of action widgets. paintEvent draws the tinted
 * rounded background behind it.
 */
#include "app/screens/kit/CalloutBox.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace stowlark {

namespace {
constexpr int padding = 14;
constexpr double radius = 10;
} // namespace

CalloutBox::CalloutBox(const QString& symbol, const QString& title, const QString& detail,
                       const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(12);
    // Sized to the title3 text style and aligned top, the symbol stays level with the title when
    // the text below it wraps.
    row->addWidget(new SymbolView(symbol, pixelSize(TextStyle::title3), SystemColor::orange()), 0,
                   Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    title_ = new KitLabel(title, TextStyle::body, QFont::Medium);
    title_->setWordWrap(true);
    column->addWidget(title_);
    detail_ = new KitLabel(detail, TextStyle::callout, {}, Foreground::secondary);
    detail_->setWordWrap(true);
    column->addWidget(detail_);
    // The button row is added only when actions are given, so an empty list leaves no gap under
    // the detail.
    if (!actions.isEmpty()) {
        auto* buttons = new QHBoxLayout;
        for (QWidget* action : actions) {
            buttons->addWidget(action, 0, Qt::AlignVCenter);
        }
        // The stretch after the buttons keeps them at the leading edge.
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // Stretch factor 1 gives the column all the width left over beside the symbol.
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The accessible container is given the constructor's title and detail strings.
    markAsContainer(this, title, detail);
}

void CalloutBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = SystemColor::orange().resolved(palette());
    QPainterPath path;
    // Inset by half a pixel with the radius reduced to match, so the 1-wide border lies inside the
    // widget's bounds.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    // The orange is resolved against the widget's palette, then used at 10% opacity for the fill
    // and 35% for the border.
    painter.fillPath(path, withAlpha(orange, 0.1));
    painter.setPen(QPen(withAlpha(orange, 0.35), 1));
    painter.drawPath(path);
}

} // namespace stowlark
