/*
 * Draws a health state as a disc badge beside a name and a wrapping headline, with the whole
 * widget read as one element by its accessible label. setContent updates those same widgets and
 * relabels them, so a state change never rebuilds the row.
 */
#include "app/screens/status/StateHeadline.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolDisc.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

StateHeadline::StateHeadline(const QString& symbol, const AdaptiveColor& colour,
                             const QString& name, const QString& headline,
                             const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    badge_ = new SymbolDisc(symbol, 52, 24, colour, 0.14);
    badge_->setObjectName(QStringLiteral("stateBadge"));
    row->addWidget(badge_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    name_ = new KitLabel(name, TextStyle::title, QFont::DemiBold);
    texts->addWidget(name_);
    headline_ = new KitLabel(headline, TextStyle::title3, {}, Foreground::secondary);
    headline_->setWordWrap(true);
    texts->addWidget(headline_);
    // The text column takes the spare width, so the headline wraps beside the badge and does not
    // push it away.
    row->addLayout(texts, 1);
    markAsOneElement(this, accessibleLabel);
}

void StateHeadline::setContent(const QString& symbol, const AdaptiveColor& colour,
                               const QString& name, const QString& headline,
                               const QString& accessibleLabel) {
    badge_->setLook(symbol, colour);
    // QLabel leaves an unchanged text alone: no new layout, no repaint.
    name_->setText(name);
    headline_->setText(headline);
    // The label is set again here, since the screen reader reads the label and not the visible
    // texts.
    markAsOneElement(this, accessibleLabel);
}

} // namespace stowlark
