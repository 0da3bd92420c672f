#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace stowlark {

/// PartTurns shows a screen's parts over several turns of the event loop, one part, or one
/// piece of a part, a turn, so that no turn holds the window for longer than a frame. A part
/// that the screen marks due is shown on a coming turn, in the round from the part after the
/// last one shown, so that a state changing faster than the parts take holds none back.
class PartTurns : public QObject {
    Q_OBJECT
public:
    /// Part is one part of the screen, in the page's order.
    struct Part {
        /// prepare makes, out of sight, what show would make at the most cost, and answers
        /// whether it made anything: the part is then prepared further, or shown, on a later
        /// turn, which is left only its layout and paint. Empty where nothing is made ahead.
        std::function<bool()> prepare;
        /// show shows the piece-th piece of the part (0 first) and answers whether the part
        /// now shows whole; otherwise its next piece comes on the next turn.
        std::function<bool(std::size_t piece)> show;
    };

    /// maxPreparedTurns is how many turns a part may take to prepare before it shows: a state
    /// changing all the while does not hold it back longer.
    static constexpr int maxPreparedTurns = 2;

    /// PartTurns begins each turn `gap` after the last one ended, and only once the event loop
    /// has sent the events that turn posted (its layout and paint) and run the timers due by
    /// then: Qt runs a timer only once no posted event waits, and the due timers in the order
    /// they fall due.
    PartTurns(std::vector<Part> parts, std::chrono::milliseconds gap, QObject* parent);

    /// setDue marks a part as not showing the latest state; setAllDue marks every part. A turn
    /// follows unless one is on its way.
    void setDue(std::size_t part);
    void setAllDue();
    /// clear forgets the parts due and a part shown halfway, and takes no further turn; the
    /// next round starts at the top of the page.
    void clear();

    bool isDue(std::size_t part) const { return due_.at(part); }
    /// allShown is whether no part is due and none is shown halfway.
    bool allShown() const;

signals:
    /// turnStarting comes at the start of each turn, before it picks its part: the screen may
    /// mark parts due, or clear them, to follow what changed since the last turn.
    void turnStarting();
    /// pieceShown follows each turn that showed a part or a piece of one.
    void pieceShown();
    /// everyPartShown follows pieceShown on the turn after which every part is shown.
    void everyPartShown();

private:
    void takeTurn();
    /// nextDue is the first part due from next_ on, round the page.
    std::optional<std::size_t> nextDue() const;

    struct Showing {
        std::size_t part = 0;
        std::size_t piece = 0;
    };

    std::vector<Part> parts_;
    std::vector<bool> due_;
    std::size_t next_ = 0;
    /// showing_ is the part shown piece by piece, until it shows whole.
    std::optional<Showing> showing_;
    /// preparedTurns_ is how many turns before this one prepared the next part.
    int preparedTurns_ = 0;
    /// clears_ counts the calls of clear, which end the turn under way.
    int clears_ = 0;
    QTimer* turn_;
};

} // namespace stowlark
