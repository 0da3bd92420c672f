#pragma once

#include "app/screens/status/RecentActivityContent.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stowlark {

class AppModel;
class Card;
class ClockProviding;
class SectionHeader;

/// RecentActivitySection is the dashboard's last section: the newest runs grouped under day
/// headings, each with its mark, sentence and time since, and a link to the full log. It
/// keeps no state: it is laid out anew from the model's published state at each change.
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

private:
    void rebuild();

    AppModel& model_;
    std::shared_ptr<const ClockProviding> clock_;
    SectionHeader* header_;
    QPointer<Card> card_;
    // The headings and rows drawn, so that a change of the model that leaves them as they are
    // (a progress report) does not lay them out again.
    std::optional<std::vector<QString>> drawnHeadings_;
    std::vector<RecentActivityRow> drawnRows_;
};

/// ActivityRow is one run of the recent activity: its mark, the destination's name when it is
/// worth showing, its sentence and the time since it finished, read as one element.
class ActivityRow : public QWidget {
    Q_OBJECT
public:
    explicit ActivityRow(const RecentActivityRow& row, QWidget* parent = nullptr);
};

} // namespace stowlark
