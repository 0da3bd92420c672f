#include "app/screens/kit/LiveAnnouncer.hpp"

#include "app/screens/kit/KitAccessibility.hpp"

#include <QTimer>

namespace stowlark {

namespace {
/// shownFor is how long a sentence's element stays; a screen reader reads it as it shows.
constexpr int shownFor = 15000;
/// settleFor is how long a verdict stands before it is told: longer than the pause between
/// two keys of someone typing.
constexpr int settleFor = 1000;
} // namespace

LiveAnnouncer::LiveAnnouncer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One pixel in the corner, drawing nothing: hidden or empty, it would not be showing.
    setGeometry(0, 0, 1, 1);
    // A child made after its window showed stays hidden until shown, and a sentence below
    // a hidden element is never read.
    if (parent != nullptr) {
        show();
    }
}

void LiveAnnouncer::announce(const QString& sentence) {
    if (sentence.isEmpty()) {
        return;
    }
    last_ = sentence;
    auto* note = new QWidget(this);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setGeometry(0, 0, 1, 1);
    markAsNotification(note, sentence);
    note->show();
    QTimer::singleShot(shownFor, note, &QObject::deleteLater);
}

void LiveAnnouncer::announceSettled(const QString& sentence) {
    if (settling_ == nullptr) {
        settling_ = new QTimer(this);
        settling_->setSingleShot(true);
        settling_->setInterval(settleFor);
        connect(settling_, &QTimer::timeout, this, [this] {
            settledSentence_ = settlingSentence_;
            announce(settledSentence_);
        });
    }
    if (sentence == settlingSentence_ && settling_->isActive()) {
        return;
    }
    settlingSentence_ = sentence;
    if (sentence.isEmpty() || sentence == settledSentence_) {
        settling_->stop();
        if (sentence.isEmpty()) {
            settledSentence_.clear();
        }
        return;
    }
    settling_->start();
}

void announceBeneath(QWidget* sheet, const QString& sentence) {
    auto* beneath = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
    if (beneath == nullptr) {
        return;
    }
    const auto name = QStringLiteral("announcerBeneathSheets");
    auto* announcer = beneath->findChild<LiveAnnouncer*>(name, Qt::FindDirectChildrenOnly);
    if (announcer == nullptr) {
        announcer = new LiveAnnouncer(beneath);
        announcer->setObjectName(name);
    }
    announcer->announce(sentence);
}

} // namespace stowlark
