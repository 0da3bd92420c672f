#include "app/screens/kit/LiveAnnouncer.hpp"

#include "app/screens/kit/KitAccessibility.hpp"

namespace stowlark {

LiveAnnouncer::LiveAnnouncer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One pixel in the corner, drawing nothing: hidden or empty, it would not be showing.
    setGeometry(0, 0, 1, 1);
    markAsNotification(this, {});
}

void LiveAnnouncer::announce(const QString& sentence) {
    if (sentence.isEmpty()) {
        return;
    }
    setAccessibleName(sentence);
    // Shown again, so that the same sentence twice is spoken twice.
    hide();
    show();
    raise();
}

} // namespace stowlark
