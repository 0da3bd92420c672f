#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace stowlark {

class KitLabel;
class LinkButton;

/// SectionHeader is the small upper-case title above a card, with a link on its right when
/// both an action and its title are given.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, std::function<void()> action = {},
                  std::optional<QString> actionTitle = {}, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return title_; }
    /// actionButton is the link, or null when none is shown.
    LinkButton* actionButton() const { return button_; }

private:
    KitLabel* title_;
    LinkButton* button_ = nullptr;
};

} // namespace stowlark
