#pragma once

#include "app/screens/status/StatusHeroContent.hpp"
#include "proof/timeline/ProofTimeline.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace stowlark {

class AppModel;
class Card;
class ClockProviding;

/// StatusHero is the dashboard's top card: the overall verdict and headline, the callout for
/// folders the application cannot read, four figures and the last 30 days of proof. It keeps
/// no state: it is laid out anew from the model's published state at each change.
class StatusHero : public QWidget {
    Q_OBJECT
public:
    /// StatusHero reads the model, tells relative times by the clock, and calls showSources
    /// from the callout to open the screen of what is backed up.
    StatusHero(AppModel& model, std::shared_ptr<const ClockProviding> clock,
               std::function<void()> showSources, QWidget* parent = nullptr);

    /// card is the card showing the model's present state.
    Card* card() const { return card_; }

private:
    void rebuild();

    AppModel& model_;
    std::shared_ptr<const ClockProviding> clock_;
    std::function<void()> showSources_;
    QPointer<Card> card_;
    /// shown_ and shownTimeline_ are what the card shows, so that an unchanged state keeps it.
    StatusHeroContent shown_;
    ProofTimeline shownTimeline_;
};

} // namespace stowlark
