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
    auto* badge = new SymbolDisc(symbol, 52, 24, colour, 0.14);
    badge->setObjectName(QStringLiteral("stateBadge"));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new KitLabel(name, TextStyle::title, QFont::DemiBold));
    auto* headlineLabel = new KitLabel(headline, TextStyle::title3, {}, Foreground::secondary);
    headlineLabel->setWordWrap(true);
    texts->addWidget(headlineLabel);
    row->addLayout(texts, 1);
    markAsOneElement(this, accessibleLabel);
}

} // namespace stowlark
