/*
 * Builds the section header row: an upper-case, tracked, secondary caption title at the bottom
 * left, a stretch, then a link on the right only when showsAction allows it.
 */
#include "app/screens/kit/SectionHeader.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/PieceTexts.hpp"

#include <QHBoxLayout>

namespace stowlark {

SectionHeader::SectionHeader(const QString& title, std::function<void()> action,
                             std::optional<QString> actionTitle, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ =
        new KitLabel(shownTitle(title), TextStyle::caption, QFont::DemiBold, Foreground::secondary);
    title_->setFont(tracked(title_->font(), 0.8));
    // The heading is marked with the title as written, so a screen reader reads it rather than the
    // upper-cased text.
    markAsHeading(title_, title);
    layout->addWidget(title_, 0, Qt::AlignBottom);
    layout->addStretch(1);
    // static_cast<bool> tests whether the std::function holds a callable.
    if (showsAction(static_cast<bool>(action), actionTitle)) {
        button_ = new LinkButton(*actionTitle, TextStyle::caption);
        connect(button_, &LinkButton::clicked, this, [action = std::move(action)] { action(); });
        layout->addWidget(button_, 0, Qt::AlignBottom);
    }
}

} // namespace stowlark
