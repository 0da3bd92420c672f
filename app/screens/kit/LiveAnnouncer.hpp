#pragma once

#include <QWidget>

namespace stowlark {

/// LiveAnnouncer tells a screen reader a sentence without moving the focus: each sentence is a
/// notification element of its own, too small to see, named before it shows and gone a while
/// later. Screen readers on the accessibility bus speak a notification when it starts showing
/// and read its name then; one element renamed for each sentence would have a quick second
/// sentence read twice and the first never. Qt 6.4 has no announcement event of its own.
class LiveAnnouncer : public QWidget {
    Q_OBJECT
public:
    explicit LiveAnnouncer(QWidget* parent = nullptr);

    /// announce speaks the sentence once.
    void announce(const QString& sentence);

    /// lastSentence is the sentence told last, empty before the first.
    QString lastSentence() const { return last_; }

private:
    QString last_;
};

} // namespace stowlark
