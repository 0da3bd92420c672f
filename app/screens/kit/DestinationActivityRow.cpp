/*
 * Builds the row under a destination that tells either a running task (a busy indicator and a
 * secondary sentence) or a finished one (a symbol, a sentence and its time). Each setContent tears
 * down the row's children and builds them anew, while the row widget itself, and so any focus it
 * holds, stays. The row reads to assistive technology as one element with the content's label.
 */
#include "app/screens/kit/DestinationActivityRow.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

DestinationActivityRow::DestinationActivityRow(const ActivityRowContent& content, QWidget* parent)
    : QWidget(parent) {
    // The run buttons beside the row are disabled while their work runs: the row, which tells
    // that work, keeps their focus meanwhile.
    markAsFocusHolder(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    setContent(content);
}

void DestinationActivityRow::setContent(const ActivityRowContent& content) {
    content_ = content;
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The row is emptied first, including the nested column an outcome adds, so each call starts
    // from a bare layout. For a nested layout, the item is the layout itself, so deleting the item
    // frees it.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QLayout* lines = item->layout()) {
            while (QLayoutItem* line = lines->takeAt(0)) {
                delete line->widget();
                delete line;
            }
        }
        delete item->widget();
        delete item;
    }
    switch (content_.kind) {
    case ActivityRowContent::Kind::nothing:
        setVisible(false);
        // Hiding the row and giving it Ignored policies together keep an empty row from taking any
        // space in its parent's layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    case ActivityRowContent::Kind::running: {
        row->addWidget(new BusyIndicator, 0, Qt::AlignVCenter);
        auto* sentence =
            new KitLabel(content_.sentence, TextStyle::callout, {}, Foreground::secondary);
        sentence->setWordWrap(true);
        row->addWidget(sentence, 1, Qt::AlignVCenter);
        break;
    }
    case ActivityRowContent::Kind::outcome: {
        const int symbolPixels = pixelSize(TextStyle::body);
        row->addWidget(new SymbolView(content_.mark.symbol, symbolPixels, content_.mark.colour), 0,
                       Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* sentence = new KitLabel(content_.sentence, TextStyle::callout);
        sentence->setWordWrap(true);
        lines->addWidget(sentence);
        lines->addWidget(
            new KitLabel(content_.when, TextStyle::caption, {}, Foreground::secondary));
        row->addLayout(lines, 1);
        break;
    }
    }
    // This restores the normal policy that the nothing case replaced.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Hidden while it told nothing, it shows with its page again.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        if (parentWidget() != nullptr) {
            setVisible(true);
        } else {
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        }
    }
    markAsOneElement(this, content_.accessibleLabel);
}

} // namespace stowlark
