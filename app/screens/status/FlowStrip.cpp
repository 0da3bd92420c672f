/*
 * Builds the dashboard's row of three clickable steps inside a card, with an arrow between each
 * pair, and keeps their marks and state lines in step with every state the model publishes. The
 * constructor asks flowSteps once for titles and first symbols to make the buttons, then showSteps
 * hands each new step to the button at the same index on every stateChanged. Each FlowStepButton
 * paints itself: the symbol on the left, the tracked title over the elided state line, all inside
 * a margin kept for its focus ring. A click maps its index through stepSections to the section
 * given to the open callback.
 */
#include "app/screens/status/FlowStrip.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/PieceTexts.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/status/FlowStripContent.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace stowlark {

namespace {

// Pixel sizes shared by sizing and painting: the symbol's square side, the space from symbol to
// text, and the space between the title line and the state line.
constexpr int symbolSize = 15;
constexpr int symbolGap = 10;
constexpr int lineGap = 1;

/// stepSections are the sections the steps open, in the steps' order.
constexpr std::array<Tab, 3> stepSections{Tab::sources, Tab::destinations, Tab::health};

} // namespace

// The title is turned into its shown form once here and never changes; the symbol given here is
// replaced by the first showStep.
FlowStepButton::FlowStepButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), shownTitle_(stowlark::shownTitle(title)) {
    // The width follows the strip, while the height stays at sizeHint's, which fits the symbol and
    // both lines of text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void FlowStepButton::showStep(const FlowStep& step) {
    symbol_ = step.symbol;
    markState_ = step.markState;
    subtitle_ = step.subtitle;
    // Drawn again at every change of the model: the same name set again would be announced
    // as a change each time.
    if (accessibleName() != step.accessibleLabel) {
        setAccessibleName(step.accessibleLabel);
    }
    // The state line's width feeds sizeHint, so the layout has to ask again; update then repaints
    // the new mark and line.
    updateGeometry();
    update();
}

QFont FlowStepButton::titleFont() const {
    return tracked(textFont(font(), TextStyle::caption2, QFont::DemiBold), 0.6);
}

QFont FlowStepButton::subtitleFont() const {
    return textFont(font(), TextStyle::callout);
}

// Text is placed from the inner rectangle's left edge: with the constants above it starts 15 + 10
// = 25 pixels in.
int FlowStepButton::textLeft() const {
    return symbolSize + symbolGap;
}

// Width is the text's left offset plus the wider of title and state line, plus the ring margin on
// both sides; with a 120 pixel title and a 90 pixel line that is 25 + 120 + 2 * focusRingMargin.
QSize FlowStepButton::sizeHint() const {
    const QFontMetrics title(titleFont()), subtitle(subtitleFont());
    const int width = textLeft() + std::max(title.horizontalAdvance(shownTitle_),
                                            subtitle.horizontalAdvance(subtitle_));
    return {width + 2 * focusRingMargin,
            std::max(symbolSize, title.height() + lineGap + subtitle.height()) +
                2 * focusRingMargin};
}

// Keeping sizeHint's height means only the width can ever shrink below the hint.
QSize FlowStepButton::minimumSizeHint() const {
    // Only the line of state is cut; the title keeps its whole width.
    const int text = std::max(QFontMetrics(titleFont()).horizontalAdvance(shownTitle_),
                              QFontMetrics(subtitleFont()).horizontalAdvance(QStringLiteral("M…")));
    return {textLeft() + text + 2 * focusRingMargin, sizeHint().height()};
}

// Measures the same room the paint gives the title, the width less both ring margins and the
// symbol's offset, against the title's advance.
bool FlowStepButton::showsWholeTitle() const {
    return width() - 2 * focusRingMargin - textLeft() >=
           QFontMetrics(titleFont()).horizontalAdvance(shownTitle_);
}

void FlowStepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics title(titleFont()), subtitle(subtitleFont());
    const QRect inner = rect().marginsRemoved(
        QMargins(focusRingMargin, focusRingMargin, focusRingMargin, focusRingMargin));
    const int textHeight = title.height() + lineGap + subtitle.height();
    // Centres the two-line block of text vertically in the inner rectangle; the symbol is centred
    // on its own, so each stays centred whatever their heights.
    const int top = inner.top() + (inner.height() - textHeight) / 2;
    drawSymbol(painter,
               QRectF(inner.left(), inner.top() + (inner.height() - symbolSize) / 2.0, symbolSize,
                      symbolSize),
               symbol_, symbolSize,
               (markState_ ? tint(*markState_) : Palette::accent()).resolved(palette()));
    const int left = inner.left() + textLeft();
    // QRect::right is inclusive, hence the + 1: room is the exact pixel width from the text's left
    // edge to the inner edge.
    const int room = inner.right() + 1 - left;
    painter.setFont(titleFont());
    painter.setPen(foregroundColour(palette(), Foreground::secondary));
    // The step's minimum width holds the whole title; eliding would measure the tracked
    // letters differently and cut a title that fits.
    painter.drawText(QRect(left, top, room, title.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shownTitle_);
    painter.setFont(subtitleFont());
    painter.setPen(foregroundColour(palette(), Foreground::primary));
    painter.drawText(QRect(left, top + title.height() + lineGap, room, subtitle.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitle.elidedText(subtitle_, Qt::ElideRight, room));
    // The ring is drawn over the whole rectangle, in the margin every size above leaves free for
    // it.
    if (hasFocus()) {
        drawFocusRing(painter, rect(), palette());
    }
}

FlowStrip::FlowStrip(AppModel& model, std::function<void(Tab)> open, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // The steps keep room for their focus rings inside their edges: the 10 points between a
    // step's label and an arrow are that room and this spacing.
    row->setSpacing(10 - focusRingMargin);
    // The steps read here only name the buttons and their first symbols; their state is filled in
    // by showSteps below.
    const auto steps = flowSteps(model_.state());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        if (index > 0) {
            row->addWidget(new SymbolView(QStringLiteral("arrow.right"),
                                          pixelSize(TextStyle::caption), Palette::hairline()));
        }
        auto* button = new FlowStepButton(steps[index].symbol, steps[index].title);
        // Each button keeps its own section, taken by index from stepSections, and a copy of open;
        // an empty open makes a click do nothing.
        connect(button, &FlowStepButton::clicked, this, [open, section = stepSections[index]] {
            if (open) {
                open(section);
            }
        });
        // An equal stretch lets the steps share the spare width evenly, while the arrows keep
        // their natural size.
        row->addWidget(button, 1);
        // The button's index is its step's index in flowSteps and its section's in stepSections,
        // which stepButton and showSteps rely on.
        buttons_[index] = button;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Card(16, 14, content));
    // Filled in before the first paint, so the strip never shows buttons with no state line.
    showSteps();
    connect(&model_, &AppModel::stateChanged, this, &FlowStrip::showSteps);
}

// The section's position in stepSections is the index of its button; a section that is not one of
// the three finds nothing and gives null.
FlowStepButton* FlowStrip::stepButton(Tab section) const {
    const auto found = std::find(stepSections.begin(), stepSections.end(), section);
    return found == stepSections.end()
               ? nullptr
               : buttons_[static_cast<std::size_t>(found - stepSections.begin())];
}

// flowSteps and buttons_ both hold exactly three, so each index has a button.
void FlowStrip::showSteps() {
    const auto steps = flowSteps(model_.state());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        buttons_[index]->showStep(steps[index]);
    }
}

} // namespace stowlark
