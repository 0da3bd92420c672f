#include "app/screens/kit/Card.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace stowlark {
namespace {

// The shadow: black at 5%, blurred 6 pixels of the screen, 2 points below the card.
const QColor shadowColour = QColor::fromRgbF(0, 0, 0, 0.05f);
constexpr double shadowBlur = 6;
constexpr double shadowDrop = 2;

QRectF shadowBounds(const QRectF& card) {
    return card.united(
        card.translated(0, shadowDrop).adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur));
}

void paintShape(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                const QColor& border) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is 1 wide inside the shape: stroke the path half a pixel in from the edge.
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, radius - 0.5, radius - 0.5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

int pixelsOf(double points, double scale) {
    return static_cast<int>(std::ceil(points * scale - 0.001));
}

// One axis of the shadow's nine parts, in screen pixels: the shadow of a shape `corner` long at
// each end and one pixel in between, whose middle pixel stretches to the card's length. A card
// shorter than that is drawn from a shadow of its own length, nothing stretched. The shadow
// reaches `padBefore` and `padAfter` past the card, as far as the effect paints. A card whose
// edge falls between two pixels (at 150%) covers part of its first or last pixel: `inset` and
// `outset` are the parts it leaves uncovered, in 64ths.
struct Span {
    int padBefore;
    int padAfter;
    int inset;
    int outset;
    int shape;  // the pixels the shape covers, in part or whole
    int before; // the pixels of the image before its middle pixel
    int after;  // and after it

    Span(double start, double end, int corner, int padBefore, int padAfter)
        : padBefore(padBefore), padAfter(padAfter) {
        const double first = std::floor(start);
        const double last = std::ceil(end);
        inset = static_cast<int>(std::lround((start - first) * 64));
        outset = static_cast<int>(std::lround((last - end) * 64));
        shape = std::min(static_cast<int>(last - first), 2 * corner + 1);
        before = padBefore + std::min(corner, (shape - 1) / 2);
        after = padBefore + padAfter + shape - before - 1;
    }
    int image() const { return padBefore + shape + padAfter; }
    double shapeStart() const { return padBefore + inset / 64.0; }
    double shapeLength() const { return shape - (inset + outset) / 64.0; }
};

// The shadow of a card's shape, blurred by Qt's own drop shadow, in screen pixels. Cached, so
// that a paint only draws nine pieces of it.
QPixmap shadowImage(double radius, double scale, const Span& across, const Span& down) {
    const QString key = QStringLiteral("stowlark-card-shadow:%1:%2:%3:%4:%5:%6:%7:%8")
                            .arg(radius)
                            .arg(scale)
                            .arg(across.shape)
                            .arg(down.shape)
                            .arg(across.inset)
                            .arg(across.outset)
                            .arg(down.inset)
                            .arg(down.outset);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    const QSize size(across.image(), down.image());
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.translate(across.shapeStart(), down.shapeStart());
        painter.scale(scale, scale);
        paintShape(painter, QRectF(0, 0, across.shapeLength() / scale, down.shapeLength() / scale),
                   radius, Qt::black, Qt::black);
    }
    // The drop shadow falls far below its shape, so the shape drawn over it stays out of the
    // part kept: only the shadow's own pixels. An even distance keeps the blur's pairs of rows
    // where they fall under a card.
    const int apart = 2 * size.height();
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(shape));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(shadowColour);
    effect->setBlurRadius(shadowBlur);
    effect->setOffset(0, shadowDrop * scale + apart);
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    // Drawn whole: an effect takes only the part of its source on the image it draws into.
    QImage both(size.width(), apart + size.height(), QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    {
        QPainter painter(&both);
        scene.render(&painter, QRectF(both.rect()), QRectF(both.rect()));
    }
    QPixmap pixmap = QPixmap::fromImage(both.copy(0, apart, size.width(), size.height()));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// CardShadow draws the card's shadow from a cached image and then the card, where a drop shadow
// effect would blur the card and all it holds at every paint.
class CardShadow : public QGraphicsEffect {
public:
    CardShadow(double radius, QObject* parent) : QGraphicsEffect(parent), radius_(radius) {}

    QRectF boundingRectFor(const QRectF& rect) const override { return shadowBounds(rect); }

protected:
    void draw(QPainter* painter) override {
        const QRectF card = sourceBoundingRect(Qt::DeviceCoordinates);
        const double scale = painter->device()->devicePixelRatio();
        const QRectF exact(card.topLeft() * scale, card.size() * scale);
        const QRect pixels = exact.toAlignedRect();
        if (!pixels.isEmpty()) {
            // The pixels past the card are those a drop shadow of the same blur and drop
            // would draw in, so the blur pairs the same rows and columns as it does.
            const int corner = pixelsOf(radius_, scale) + pixelsOf(shadowBlur, scale);
            const int side = pixelsOf(shadowBlur, scale);
            const Span across(exact.left(), exact.right(), corner, side, side);
            const Span down(exact.top(), exact.bottom(), corner,
                            pixelsOf(shadowBlur - shadowDrop, scale),
                            pixelsOf(shadowBlur + shadowDrop, scale));
            const QPixmap image = shadowImage(radius_, scale, across, down);
            painter->save();
            painter->setClipRect(shadowBounds(sourceBoundingRect(Qt::LogicalCoordinates)),
                                 Qt::IntersectClip);
            painter->setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            const int left = pixels.left() - across.padBefore;
            const int top = pixels.top() - down.padBefore;
            const int right = pixels.right() + 1 + across.padAfter;
            const int bottom = pixels.bottom() + 1 + down.padAfter;
            const int xs[] = {0, across.before, across.before + 1, image.width()};
            const int ys[] = {0, down.before, down.before + 1, image.height()};
            const int txs[] = {left, left + across.before, right - across.after, right};
            const int tys[] = {top, top + down.before, bottom - down.after, bottom};
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    const QRect from(QPoint(xs[column], ys[row]),
                                     QPoint(xs[column + 1] - 1, ys[row + 1] - 1));
                    const QRect to(QPoint(txs[column], tys[row]),
                                   QPoint(txs[column + 1] - 1, tys[row + 1] - 1));
                    if (!from.isEmpty() && !to.isEmpty()) {
                        painter->drawPixmap(to, image, from);
                    }
                }
            }
            painter->restore();
        }
        // The card itself is drawn straight, only where the paint asks for it: an image of the
        // whole card, as Qt's own effects take it, would draw a tall list inside it in full at
        // every change. Qt moves the painter to the card once more as it draws it, which a
        // painter shared with the window (a window rendered into an image) would already be.
        const QTransform world = painter->worldTransform();
        if (world.type() <= QTransform::TxTranslate) {
            // Not touched again: Qt restores the painter it shares, and the one of its own it
            // ends beneath the card's.
            painter->setWorldTransform(QTransform());
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
        if (!source.isNull()) {
            painter->setWorldTransform(QTransform());
            painter->drawPixmap(offset, source);
            painter->setWorldTransform(world);
        }
    }

private:
    double radius_;
};

} // namespace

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
    setGraphicsEffect(new CardShadow(radius, this));
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintShape(painter, QRectF(rect()), radius_, Palette::cardBackground().resolved(palette()),
               Palette::hairline().resolved(palette()));
}

} // namespace stowlark
