#pragma once

// Where the keyboard focus was as each sentence was told: a sentence told before the focus moved
// to the control it speaks of is cut off by that control's own words, or speaks of another.
#include "app/screens/kit/LiveAnnouncer.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <utility>
#include <vector>

namespace stowlark::test {

/// AnnouncedFocus notes, for each sentence the announcer tells from now on, the widget that had
/// the focus as it was told.
class AnnouncedFocus : public QObject {
public:
    explicit AnnouncedFocus(LiveAnnouncer& announcer) : announcer_(announcer) {
        announcer.installEventFilter(this);
    }

    /// told are the sentences told, in order, each with the focus as it was told.
    const std::vector<std::pair<QString, QPointer<QWidget>>>& told() const { return told_; }

    /// focusAt is the focus as the sentence was last told; null when it was not told.
    QWidget* focusAt(const QString& sentence) const {
        for (auto at = told_.rbegin(); at != told_.rend(); ++at) {
            if (at->first == sentence) {
                return at->second;
            }
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each sentence is an element of its own, made once the sentence is noted.
        if (watched == &announcer_ && event->type() == QEvent::ChildAdded) {
            told_.emplace_back(announcer_.lastSentence(), QApplication::focusWidget());
        }
        return false;
    }

private:
    LiveAnnouncer& announcer_;
    std::vector<std::pair<QString, QPointer<QWidget>>> told_;
};

} // namespace stowlark::test
