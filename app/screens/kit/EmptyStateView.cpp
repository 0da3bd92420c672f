#include "app/screens/kit/EmptyStateView.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/PieceTexts.hpp"
#include "app/screens/kit/SymbolDisc.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {
constexpr int stackMaximumWidth = 420;
constexpr int inset = 28;
constexpr int spacing = 16;
} // namespace

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& message,
                               std::optional<QString> actionTitle, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(inset, inset, inset, inset);
    auto* stack = new QWidget;
    stack->setMaximumWidth(stackMaximumWidth);
    // Stretches rather than an alignment centre the stack: an aligned item is given its size
    // hint's height, which cuts off wrapped lines.
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centred = new QHBoxLayout;
    // The stack takes the width first, up to its maximum; the margins share what is left.
    centred->addStretch(1);
    centred->addWidget(stack, 1000);
    centred->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // The icon's weight is the symbol's own: theme icons come in one weight.
    column->addWidget(new SymbolDisc(symbol, 68, 28, Palette::accent(), 0.10), 0, Qt::AlignHCenter);
    auto* heading = new KitLabel(title, TextStyle::title3, QFont::DemiBold);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* explanation = new KitLabel(message, TextStyle::body, {}, Foreground::secondary);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    if (showsAction(static_cast<bool>(action), actionTitle)) {
        button_ = new QPushButton(*actionTitle);
        button_->setAccessibleName(*actionTitle);
        makeDefaultInWindow(button_);
        connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        column->addWidget(button_, 0, Qt::AlignHCenter);
    }
    markAsContainer(this, title);
}

} // namespace stowlark
