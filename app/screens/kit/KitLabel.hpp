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

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void resolveColour();

    Colour colour_;
    /// Measured is a height this label answered, and what it answered it for: one pass of a
    /// page's layout asks a word-wrapped label its height many times over at the same width,
    /// and each answer lays its text out anew. A change of font or style forgets them.
    struct Measured {
        int width = -1;
        int height = 0;
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        bool wordWrap = false;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        QMargins contents;
    };
    mutable Measured measured_[2];
};

} // namespace stowlark
