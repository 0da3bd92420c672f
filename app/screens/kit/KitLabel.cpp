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

int KitLabel::heightForWidth(int width) const {
    const Measured now{width,       0,        text(),   textFormat(),     wordWrap(),
                       alignment(), margin(), indent(), contentsMargins()};
    const auto same = [&](const Measured& measured) {
        return measured.width == now.width && measured.text == now.text &&
               measured.format == now.format && measured.wordWrap == now.wordWrap &&
               measured.alignment == now.alignment && measured.margin == now.margin &&
               measured.indent == now.indent && measured.contents == now.contents;
    };
    for (const Measured& measured : measured_) {
        if (same(measured)) {
            return measured.height;
        }
    }
    // The older of the two goes: a pass asks at most a width or two.
    measured_[1] = std::move(measured_[0]);
    measured_[0] = now;
    measured_[0].height = QLabel::heightForWidth(width);
    return measured_[0].height;
}

void KitLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measured_[0] = {};
        measured_[1] = {};
    }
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
