#pragma once

#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/TextStyle.hpp"

#include <QLabel>
#include <optional>
#include <variant>

namespace stowlark {

/// KitLabel is a text of the screens in a text style and a foreground that follows the
/// appearance: a level of the palette's text colour or a light/dark pair.
class KitLabel : public QLabel {
    Q_OBJECT
public:
    using Colour = std::variant<Foreground, AdaptiveColor>;

    KitLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = {},
             Colour colour = Foreground::primary, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void resolveColour();

    Colour colour_;
};

} // namespace stowlark
