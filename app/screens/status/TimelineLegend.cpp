/*
 * Builds the timeline legend once from TimelineStripContent's entries, each as a marker-sized
 * symbol beside a secondary caption, with entries 16 apart in one row. Nothing updates it later.
 * The whole row is marked decorative, so screen readers skip it.
 */
#include "app/screens/status/TimelineLegend.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/status/TimelineStripContent.hpp"

#include <QHBoxLayout>

namespace stowlark {

TimelineLegend::TimelineLegend(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const TimelineLegendEntry& entry : TimelineStripContent::legendEntries()) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(
            new SymbolView(entry.symbol, TimelineStripContent::markerSize, entry.colour), 0,
            Qt::AlignVCenter);
        item->addWidget(new KitLabel(entry.title, TextStyle::caption2, {}, Foreground::secondary),
                        0, Qt::AlignVCenter);
        row->addLayout(item);
    }
    // Decorative because the bars row already reads the strip as one sentence.
    markAsDecorative(this);
}

} // namespace stowlark
