#include "app/screens/kit/DestinationCard.hpp"

#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/DestinationProgressBlock.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/StatusChip.hpp"
#include "app/screens/kit/SymbolDisc.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

DestinationCard::DestinationCard(const DestinationCardInputs& inputs, Date now, QWidget* parent)
    : QWidget(parent), content_(destinationCardContent(inputs, now)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    const AdaptiveColor& stateTint = tint(content_.state);
    header->addWidget(new SymbolDisc(content_.symbol, 34, 15, stateTint, 0.14), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = new KitLabel(content_.name, TextStyle::headline);
    name->setWordWrap(true);
    titles->addWidget(name);
    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(6);
    subtitle->addWidget(
        new KitLabel(content_.kindLabel, TextStyle::caption, {}, Foreground::secondary));
    if (content_.lastBackup) {
        subtitle->addWidget(
            new KitLabel(middleDot(), TextStyle::caption, {}, Foreground::secondary));
        subtitle->addWidget(
            new KitLabel(*content_.lastBackup, TextStyle::caption, {}, Foreground::secondary));
    }
    subtitle->addStretch(1);
    titles->addLayout(subtitle);
    header->addLayout(titles, 1);
    header->addWidget(new StatusChip(content_.symbol, content_.chipTitle, stateTint), 0,
                      Qt::AlignTop);
    column->addLayout(header);

    if (QWidget* lower = lowerPart()) {
        column->addWidget(lower);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Card(16, 14, body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    markAsOneElement(this, content_.accessibleLabel);
}

QWidget* DestinationCard::lowerPart() const {
    using LowerPart = DestinationCardContent::LowerPart;
    switch (content_.lowerPart) {
    case LowerPart::nothing:
        return nullptr;
    case LowerPart::progress:
        return new DestinationProgressBlock(*content_.progress);
    case LowerPart::activity:
        return new DestinationActivityRow(content_.activity);
    case LowerPart::headline: {
        auto* headline =
            new KitLabel(content_.headline, TextStyle::callout, {}, Foreground::secondary);
        headline->setWordWrap(true);
        return headline;
    }
    }
    return nullptr;
}

} // namespace stowlark
