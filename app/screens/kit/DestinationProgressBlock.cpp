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
constexpr int barSteps = 1000;

// One line of text shortened at its start, so that the end of a long path stays visible.
class LeadingElidedText : public QWidget {
public:
    explicit LeadingElidedText(const QString& text) : text_(text) {
        setFont(textFont(QApplication::font(), TextStyle::caption));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font()).height());
        setToolTip(text_);
    }
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text_), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(foregroundColour(palette(), Foreground::tertiary));
        painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideLeft, width()));
    }

private:
    QString text_;
};
} // namespace

DestinationProgressBlock::DestinationProgressBlock(const ProgressBlockContent& content,
                                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    bar_ = new QProgressBar;
    bar_->setRange(0, barSteps);
    const double fraction = std::isfinite(content.fraction) ? content.fraction : 0.0;
    bar_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * barSteps)));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    tintBar();

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (const QString& part : content.lineParts) {
        line->addWidget(new KitLabel(part, TextStyle::caption, {}, Foreground::secondary));
    }
    line->addStretch(1);
    column->addLayout(line);

    if (content.currentItem) {
        column->addWidget(new LeadingElidedText(*content.currentItem));
    }
    markAsOneElement(this, content.accessibleLabel, {}, content.accessibleValue);
}

void DestinationProgressBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tintBar();
    }
}

void DestinationProgressBlock::tintBar() {
    const QColor accent = Palette::accent().resolved(palette());
    QPalette barPalette = bar_->palette();
    if (barPalette.color(QPalette::Highlight) != accent) {
        barPalette.setColor(QPalette::Highlight, accent);
        bar_->setPalette(barPalette);
    }
}

} // namespace stowlark
