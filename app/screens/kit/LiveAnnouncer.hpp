#pragma once

#include <QWidget>

class QTimer;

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

    /// announceSettled speaks a verdict on what is being typed once it has stood a moment:
    /// each key may change it, and only the one the typing rests at is told, once. An empty
    /// sentence says nothing, and lets the next be told even if it was told before.
    void announceSettled(const QString& sentence);

    /// lastSentence is the sentence told last, empty before the first.
    QString lastSentence() const { return last_; }

private:
    QString last_;
    QTimer* settling_ = nullptr;
    QString settlingSentence_;
    QString settledSentence_;
};

/// announceBeneath speaks the sentence from the window beneath a sheet, so that it outlives
/// the sheet that is closing; one announcer of the window's serves every sheet. Nothing is
/// said when the sheet has no window beneath it.
void announceBeneath(QWidget* sheet, const QString& sentence);

} // namespace stowlark
