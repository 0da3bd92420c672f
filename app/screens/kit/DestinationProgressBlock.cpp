/*
 * Shows a running backup as a bar counted in thousandths, a row of up to five caption labels, and
 * a single line naming the current item, cut at its start. The constructor makes every widget
 * once, and setContent only changes the values, texts and visibility that differ. The bar's
 * highlight follows the palette's accent and is reapplied whenever the block's palette changes.
 */
#include "app/screens/kit/DestinationProgressBlock.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace stowlark {

namespace {
// The bar counts in thousandths, so a fraction of 0.4567 shows as lround(456.7) = 457.
constexpr int barSteps = 1000;

// One line of text shortened at its start, so that the end of a long path stays visible.
class LeadingElidedText : public QWidget {
public:
    LeadingElidedText() {
        setFont(textFont(QApplication::font(), TextStyle::caption));
        // Horizontally Ignored means the line takes the width it is given rather than the width of
        // its whole text, which is elided to fit instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font()).height());
    }
    void setText(const QString& text) {
        if (text != text_) {
            text_ = text;
            setToolTip(text_);
            // The size hint follows the text's width, so the layout is told that it changed.
            updateGeometry();
            update();
        }
    }
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text_), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(foregroundColour(palette(), Foreground::tertiary));
        // ElideLeft keeps the end of the text: a long path keeps its last names and loses its
        // leading folders behind "…".
        painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideLeft, width()));
    }

private:
    QString text_;
};

void setText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}
} // namespace

DestinationProgressBlock::DestinationProgressBlock(const ProgressBlockContent& content,
                                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    bar_ = new QProgressBar;
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    tintBar();

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // Each of the five slots is made here once; reports only retext them and hide or show them.
    for (QLabel*& part : lineParts_) {
        part = new KitLabel({}, TextStyle::caption, {}, Foreground::secondary);
        line->addWidget(part);
    }
    line->addStretch(1);
    column->addLayout(line);

    currentItem_ = new LeadingElidedText;
    column->addWidget(currentItem_);
    setContent(content);
}

void DestinationProgressBlock::setContent(const ProgressBlockContent& content) {
    // A running backup reports many times a second: only what changed is touched, and the
    // widgets stay, so that a screen reader hears nothing but the card's own value.
    const double fraction = std::isfinite(content.fraction) ? content.fraction : 0.0;
    const int value = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * barSteps));
    if (bar_->value() != value) {
        bar_->setValue(value);
    }
    for (qsizetype i = 0; i < qsizetype(lineParts_.size()); ++i) {
        // Slots past the report's parts are emptied and hidden, and a report with more than five
        // parts shows only its first five.
        const bool shown = i < content.lineParts.size();
        setText(lineParts_[i], shown ? content.lineParts[i] : QString());
        // isVisibleTo(this) reads the label's own state relative to the block, so the check holds
        // even before the card is on screen.
        if (lineParts_[i]->isVisibleTo(this) != shown) {
            lineParts_[i]->setVisible(shown);
        }
    }
    // The line keeps its place while no item is named, so that the card keeps its height.
    static_cast<LeadingElidedText*>(currentItem_)->setText(content.currentItem.value_or(QString()));
    markAsOneElement(this, content.accessibleLabel, {}, content.accessibleValue);
}

void DestinationProgressBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // A theme switch replaces the palette, and without this the bar would keep the old accent.
        tintBar();
    }
}

void DestinationProgressBlock::tintBar() {
    const QColor accent = Palette::accent().resolved(palette());
    QPalette barPalette = bar_->palette();
    // The bar's palette is set only when its highlight differs from the accent.
    if (barPalette.color(QPalette::Highlight) != accent) {
        barPalette.setColor(QPalette::Highlight, accent);
        bar_->setPalette(barPalette);
    }
}

} // namespace stowlark
