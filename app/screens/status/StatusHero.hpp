#pragma once

#include "app/screens/status/StatusHeroContent.hpp"
#include "proof/timeline/ProofTimeline.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace stowlark {

class AppModel;
class Card;
class Divider;
class MetricTile;
class StateHeadline;
class TimelineSection;
class ClockProviding;

/// StatusHero is the dashboard's top card: the overall verdict and headline, the callout for
/// folders the application cannot read, four figures and the last 30 days of proof. It follows
/// the model's published state: new figures, days and the month coming or going are shown in
/// place, and the card is made anew only where its other parts change.
class StatusHero : public QWidget {
    Q_OBJECT
public:
    /// Follows is who has the card show each state the model publishes: the card itself, from
    /// its making on and as each is published, or its owner, by calling showState on a turn of
    /// its choosing, the first time too.
    enum class Follows { model, owner };

    /// StatusHero reads the model, tells relative times by the clock, and calls showSources
    /// from the callout to open the screen of what is backed up.
    StatusHero(AppModel& model, std::shared_ptr<const ClockProviding> clock,
               std::function<void()> showSources, Follows follows = Follows::model,
               QWidget* parent = nullptr);

    /// card is the card showing the model's present state.
    Card* card() const { return card_; }
    /// showState shows the state the model published last and answers whether it shows all
    /// of it: with `monthLater`, a card without its month leaves it for the next showState, so
    /// that each comes on a turn of its own.
    bool showState(bool monthLater = false);
    /// prepare makes, out of sight, what the next showState would make: the card itself while
    /// this is hidden and has none, else the month that the next showState adds to the card
    /// shown (the first reading brings it), so that showing either is left to lay out: true
    /// when it made something.
    bool prepare();

private:
    /// showInPlace shows the content in the card already made, where it has the same parts.
    bool showInPlace(const StatusHeroContent& content);
    /// showTimeline adds the month below the figures, to a card made or, shownCard, shown.
    void showTimeline(bool shownCard);

    AppModel& model_;
    std::shared_ptr<const ClockProviding> clock_;
    std::function<void()> showSources_;
    QPointer<Card> card_;
    QVBoxLayout* stack_ = nullptr;
    StateHeadline* headline_ = nullptr;
    std::vector<MetricTile*> tiles_;
    /// timeline_ and the divider above it are there while the card shows the month.
    TimelineSection* timeline_ = nullptr;
    Divider* timelineDivider_ = nullptr;
    /// prepared_ is the month made ahead of showing it, from the timeline preparedFrom_, with
    /// the divider above it.
    QPointer<TimelineSection> prepared_;
    QPointer<Divider> preparedDivider_;
    std::optional<ProofTimeline> preparedFrom_;
    // What is drawn, so that a change that leaves it as it is (a progress report) does not lay
    // the card out again.
    std::optional<std::pair<StatusHeroContent, ProofTimeline>> drawn_;
};

} // namespace stowlark
