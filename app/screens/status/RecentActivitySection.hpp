#pragma once

#include "app/screens/status/RecentActivityContent.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace stowlark {

class ActivityRow;
class AppModel;
class Card;
class ClockProviding;
class SectionHeader;
class SymbolView;

/// RecentActivitySection is the dashboard's last section: the newest runs grouped under day
/// headings, each with its mark, sentence and time since, and a link to the full log. It shows
/// the model's published state each time it is asked: runs that take the places of
/// those drawn are shown in the rows already made, and the card is made anew where the days or
/// their runs' count change.
class RecentActivitySection : public QWidget {
    Q_OBJECT
public:
    /// RecentActivitySection reads the model, tells times by the clock, and calls openLog from
    /// its header's link.
    RecentActivitySection(AppModel& model, std::shared_ptr<const ClockProviding> clock,
                          std::function<void()> openLog, QWidget* parent = nullptr);

    SectionHeader* header() const { return header_; }
    /// card is the card showing the model's present state.
    Card* card() const { return card_; }
    /// showState shows the state the model published last; its owner calls it on a turn of the
    /// event loop of its choosing.
    void showState();
    /// prepare makes, out of sight, the card that the next showState would make anew, and
    /// when asked again lays it out: true when it did either, which leaves showState the
    /// card's place in the page and its paint.
    bool prepare();

private:
    /// Reading is what the model's state gives the card: the days, their runs and the rows
    /// worked out for them.
    struct Reading {
        std::vector<RecentActivityGroup> groups;
        std::vector<QString> headings;
        std::vector<std::size_t> sizes;
        std::vector<RecentActivityRow> rows;
        std::vector<QString> ids;
        bool empty = true;

        bool operator==(const Reading&) const = default;
    };
    Reading reading() const;
    /// fitsInPlace is whether the rows already made can show the reading: its days and their
    /// runs are as many as drawn.
    bool fitsInPlace(const Reading& reading) const;
    /// showInPlace shows the reading in the rows already made, where it fits them.
    bool showInPlace(const Reading& reading);
    /// makeCard makes the card of the reading, its rows added to `rows`.
    static Card* makeCard(const Reading& reading, std::vector<ActivityRow*>& rows);
    void dropPrepared();

    AppModel& model_;
    std::shared_ptr<const ClockProviding> clock_;
    SectionHeader* header_;
    QPointer<Card> card_;
    // The headings and rows drawn, so that a change of the model that leaves them as they are
    // (a progress report) does not lay them out again.
    std::optional<std::vector<QString>> drawnHeadings_;
    std::vector<RecentActivityRow> drawnRows_;
    std::vector<std::size_t> drawnSizes_;
    std::vector<ActivityRow*> rowWidgets_;
    /// prepared_ is the card made ahead for preparedReading_, with its rows.
    QPointer<Card> prepared_;
    std::optional<Reading> preparedReading_;
    std::vector<ActivityRow*> preparedRowWidgets_;
    bool preparedLaidOut_ = false;
};

/// ActivityRow is one run of the recent activity: its mark, the destination's name when it is
/// worth showing, its sentence and the time since it finished, read as one element.
class ActivityRow : public QWidget {
    Q_OBJECT
public:
    explicit ActivityRow(const RecentActivityRow& row, QWidget* parent = nullptr);

    /// setRow shows another run in place; the destination's name is shown for both or neither.
    void setRow(const RecentActivityRow& row);

private:
    SymbolView* mark_;
    QLabel* destination_ = nullptr;
    QLabel* sentence_;
    QLabel* when_;
};

} // namespace stowlark
