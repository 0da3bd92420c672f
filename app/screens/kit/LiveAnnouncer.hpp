#pragma once

#include <QWidget>

namespace stowlark {

/// LiveAnnouncer tells a screen reader a sentence without moving the focus: it is a notification
/// element, too small to see, whose name becomes the sentence and which is then shown anew.
/// Screen readers on the accessibility bus speak a notification when it starts showing; Qt 6.4
/// has no announcement event of its own.
class LiveAnnouncer : public QWidget {
    Q_OBJECT
public:
    explicit LiveAnnouncer(QWidget* parent = nullptr);

    /// announce speaks the sentence once.
    void announce(const QString& sentence);
};

} // namespace stowlark
