#include "app/screens/kit/PartTurns.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace stowlark {

PartTurns::PartTurns(std::vector<Part> parts, std::chrono::milliseconds gap, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), due_(parts_.size(), false),
      turn_(new QTimer(this)) {
    turn_->setSingleShot(true);
    // A timer rather than a posted call: Qt runs a timer only once no posted event waits, so
    // the layout and paint the last turn asked for come first, and the timers already due (an
    // animation's, a progress report's) run before it, in the order they fell due. A precise
    // one keeps the gap from growing to a coarse timer's slack.
    turn_->setTimerType(Qt::PreciseTimer);
    turn_->setInterval(std::max(gap, std::chrono::milliseconds(1)));
    connect(turn_, &QTimer::timeout, this, &PartTurns::takeTurn);
}

void PartTurns::setDue(std::size_t part) {
    due_.at(part) = true;
    if (!turn_->isActive()) {
        turn_->start();
    }
}

void PartTurns::setAllDue() {
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        setDue(part);
    }
}

void PartTurns::clear() {
    std::fill(due_.begin(), due_.end(), false);
    ++clears_;
    showing_.reset();
    preparedTurns_ = 0;
    next_ = 0;
    turn_->stop();
}

bool PartTurns::allShown() const {
    return !showing_ && std::ranges::none_of(due_, [](bool due) { return due; });
}

std::optional<std::size_t> PartTurns::nextDue() const {
    for (std::size_t step = 0; step < parts_.size(); ++step) {
        const std::size_t part = (next_ + step) % parts_.size();
        if (due_[part]) {
            return part;
        }
    }
    return std::nullopt;
}

void PartTurns::takeTurn() {
    // Whoever hears a signal may close the screen, and this with it.
    const QPointer<PartTurns> self = this;
    emit turnStarting();
    if (!self) {
        return;
    }
    if (!showing_) {
        const auto part = nextDue();
        if (!part) {
            return;
        }
        const Part& next = parts_[*part];
        if (preparedTurns_ < maxPreparedTurns && next.prepare && next.prepare()) {
            ++preparedTurns_;
            turn_->start();
            return;
        }
        preparedTurns_ = 0;
        // Due no more from here on: a change while it shows marks it due again.
        due_[*part] = false;
        next_ = (*part + 1) % parts_.size();
        showing_ = Showing{*part, 0};
    }
    const Showing shown = *showing_;
    const int clears = clears_;
    const bool whole = parts_[shown.part].show(shown.piece);
    if (clears != clears_) {
        return;
    }
    if (whole) {
        showing_.reset();
    } else {
        showing_->piece = shown.piece + 1;
    }
    emit pieceShown();
    // A screen that cleared the turns meanwhile shows something else.
    if (!self || clears != clears_) {
        return;
    }
    if (allShown()) {
        emit everyPartShown();
    } else if (!turn_->isActive()) {
        turn_->start();
    }
}

} // namespace stowlark
