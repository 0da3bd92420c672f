#include "app/screens/kit/KitLabel.hpp"

#include <QApplication>
#include <QEvent>

namespace stowlark {

KitLabel::KitLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight,
                   Colour colour, QWidget* parent)
    : QLabel(text, parent), colour_(std::move(colour)) {
    setTextFormat(Qt::PlainText);
    setFont(textFont(QApplication::font(), style, weight));
    resolveColour();
}

void KitLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::ThemeChange) {
        resolveColour();
    }
}

void KitLabel::resolveColour() {
    if (colour_ == Colour(Foreground::primary)) {
        return; // the inherited text colour is the primary one
    }
    // The appearance is judged on the parent, whose palette this label never changes.
    const QPalette& surrounding = parentWidget() ? parentWidget()->palette() : palette();
    const QColor colour = std::holds_alternative<Foreground>(colour_)
                              ? foregroundColour(surrounding, std::get<Foreground>(colour_))
                              : std::get<AdaptiveColor>(colour_).resolved(surrounding);
    if (palette().color(QPalette::WindowText) == colour) {
        return; // unchanged: setting it again would only send another palette change
    }
    QPalette own = palette();
    own.setColor(QPalette::WindowText, colour);
    own.setColor(QPalette::Text, colour);
    setPalette(own);
}

} // namespace stowlark
