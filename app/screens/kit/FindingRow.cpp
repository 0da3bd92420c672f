/*
 * Builds one row of a health finding from the content findingRowContent derives: a severity symbol
 * on the left, and on the right the message and any suggestion stacked, the whole row exposed to
 * assistive technology as one element.
 */
#include "app/screens/kit/FindingRow.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

FindingRow::FindingRow(const HealthFinding& finding, QWidget* parent)
    : QWidget(parent), content_(findingRowContent(finding)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The symbol is as tall as the font's pixel size and tinted by severity; it is aligned top so
    // it stays beside the first line when the message wraps.
    row->addWidget(
        new SymbolView(content_.symbol, QFontInfo(font()).pixelSize(), tint(content_.severity)), 0,
        Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* message = new QLabel(content_.message);
    // Plain text, so a message containing markup characters is shown as typed.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    lines->addWidget(message);
    if (content_.suggestion) {
        auto* suggestion =
            new KitLabel(*content_.suggestion, TextStyle::callout, {}, Foreground::secondary);
        suggestion->setWordWrap(true);
        lines->addWidget(suggestion);
    }
    // Stretch 1 gives the text column all the width the symbol leaves.
    row->addLayout(lines, 1);
    markAsOneElement(this, content_.accessibleLabel, content_.accessibleHint);
}

} // namespace stowlark
