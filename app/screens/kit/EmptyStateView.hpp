#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace stowlark {

/// EmptyStateView is a centred empty or failure state: an icon, a title, a message and, when
/// both a title and an action are given, a button that is the window's default (Return).
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& message,
                   std::optional<QString> actionTitle = std::nullopt,
                   std::function<void()> action = {}, QWidget* parent = nullptr);

    /// actionButton is the button, or null when none is shown.
    QPushButton* actionButton() const { return button_; }

private:
    QPushButton* button_ = nullptr;
};

} // namespace stowlark
