#include "app/screens/status/StatusHero.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LaidOut.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/MetricTile.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/status/LaidOutAhead.hpp"
#include "app/screens/status/StateHeadline.hpp"
#include "app/screens/status/StatusHeroContent.hpp"
#include "app/screens/status/TimelineSection.hpp"
#include "core/system/Clock.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace stowlark {

namespace {

StateHeadline* headerRow(const StatusHeroContent& content) {
    auto* header = new StateHeadline(content.symbol, content.colour, content.name, content.headline,
                                     content.accessibleLabel);
    header->setObjectName(QStringLiteral("statusHeader"));
    return header;
}

QWidget* accessCallout(const std::function<void()>& showSources) {
    auto* callout = new QWidget;
    auto* row = new QHBoxLayout(callout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("lock.shield"), pixelSize(TextStyle::body),
                                  Palette::accent()));
    auto* button = new LinkButton(accessCalloutTitle, TextStyle::body);
    button->setObjectName(QStringLiteral("fullDiskAccessCallout"));
    button->setAccessibleName(accessCalloutLabel);
    QObject::connect(button, &LinkButton::clicked, callout, [showSources] {
        if (showSources) {
            showSources();
        }
    });
    row->addWidget(button);
    row->addStretch(1);
    return callout;
}

QWidget* metricsRow(const StatusHeroContent& content, std::vector<MetricTile*>& tiles) {
    auto* metrics = new QWidget;
    metrics->setObjectName(QStringLiteral("metrics"));
    auto* row = new QHBoxLayout(metrics);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    tiles.clear();
    for (const StatusHeroMetric& metric : content.metrics) {
        tiles.push_back(new MetricTile(metric.value, metric.caption, metric.symbol));
        row->addWidget(tiles.back(), 1, Qt::AlignTop);
    }
    return metrics;
}

} // namespace

StatusHero::StatusHero(AppModel& model, std::shared_ptr<const ClockProviding> clock,
                       std::function<void()> showSources, Follows follows, QWidget* parent)
    : QWidget(parent), model_(model), clock_(std::move(clock)),
      showSources_(std::move(showSources)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (follows == Follows::model) {
        showState();
        connect(&model_, &AppModel::stateChanged, this, [this] { showState(); });
    }
}

bool StatusHero::showState(bool monthLater) {
    StatusHeroContent content =
        statusHeroContent(model_.state(), model_.overallState(), model_.statusHeadline(),
                          model_.protectedBytes(), clock_->now());
    // Drawn without its month, which the next showState then adds in place.
    const bool withheld = monthLater && content.showsTimeline && !timeline_;
    if (withheld) {
        content.showsTimeline = false;
    }
    auto drawn = std::pair(content, model_.state().timeline);
    if (drawn == drawn_) {
        return !withheld;
    }
    if (showInPlace(content)) {
        drawn_ = std::move(drawn);
        return !withheld;
    }
    drawn_ = std::move(drawn);
    auto* column = new QWidget;
    auto* stack = stack_ = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    stack->addWidget(headline_ = headerRow(content));
    if (content.showsAccessCallout) {
        stack->addWidget(accessCallout(showSources_));
    }
    stack->addWidget(new Divider);
    stack->addWidget(metricsRow(content, tiles_));
    timeline_ = nullptr;
    timelineDivider_ = nullptr;
    if (content.showsTimeline) {
        showTimeline(false);
    }

    // The old card goes later: its callout may be the very button whose click led here.
    if (card_) {
        layout()->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
    }
    card_ = new Card(22, 18, column);
    card_->setObjectName(QStringLiteral("statusHero"));
    layout()->addWidget(card_);
    showLaidOut(card_);
    return !withheld;
}

bool StatusHero::showInPlace(const StatusHeroContent& content) {
    // A new reading mostly changes words, figures and days: the card keeps its widgets, which
    // take their new content and are laid out with the rest of the page, where making the card
    // anew would lay the whole window out at once and be a new element to a screen reader.
    if (!card_ || !drawn_) {
        return false;
    }
    const StatusHeroContent& shown = drawn_->first;
    const auto sameCaptions = std::equal(
        shown.metrics.begin(), shown.metrics.end(), content.metrics.begin(), content.metrics.end(),
        [](const StatusHeroMetric& left, const StatusHeroMetric& right) {
            return left.caption == right.caption && left.symbol == right.symbol;
        });
    if (shown.showsAccessCallout != content.showsAccessCallout || !sameCaptions ||
        tiles_.size() != content.metrics.size()) {
        return false;
    }
    // The month comes with the first reading of the history, below all else.
    if (content.showsTimeline && !timeline_) {
        showTimeline(true);
    } else if (!content.showsTimeline && timeline_) {
        for (QWidget* part : std::initializer_list<QWidget*>{timelineDivider_, timeline_}) {
            stack_->removeWidget(part);
            part->hide();
            part->deleteLater();
        }
        timeline_ = nullptr;
        timelineDivider_ = nullptr;
    }
    headline_->setContent(content.symbol, content.colour, content.name, content.headline,
                          content.accessibleLabel);
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        tiles_[index]->setValue(content.metrics[index].value);
    }
    if (timeline_ && model_.state().timeline != drawn_->second && shown.showsTimeline) {
        timeline_->setTimeline(model_.state().timeline);
    }
    return true;
}

bool StatusHero::prepare() {
    if (!card_ && isHidden()) {
        // Made while the card is out of sight, and laid out at the width its page's layout will
        // give it, its showing is left its paint; the month is then made at its own width.
        showState(true);
        // A page not laid out yet, in a window not shown, has no width to give.
        const QLayout* page = parentWidget() ? parentWidget()->layout() : nullptr;
        if (page && page->contentsRect().width() > 0) {
            layOutAhead(card_, page->contentsRect().width());
        }
        return true;
    }
    if (!card_ || timeline_ || prepared_) {
        return false;
    }
    if (!statusHeroContent(model_.state(), model_.overallState(), model_.statusHeadline(),
                           model_.protectedBytes(), clock_->now())
             .showsTimeline) {
        return false;
    }
    // Made in the card and left hidden until showState shows them, the divider first as a
    // screen reader meets them.
    QWidget* column = stack_->parentWidget();
    preparedDivider_ = new Divider(column);
    prepared_ = new TimelineSection(model_.state().timeline, column);
    // Hidden by hand: a card not shown yet would show them with itself, outside its layout.
    preparedDivider_->hide();
    prepared_->hide();
    layOutAhead(prepared_, column->width());
    preparedFrom_ = model_.state().timeline;
    return true;
}

void StatusHero::showTimeline(bool shownCard) {
    if (prepared_ && preparedDivider_) {
        timelineDivider_ = preparedDivider_;
        timeline_ = prepared_;
        if (preparedFrom_ != model_.state().timeline) {
            timeline_->setTimeline(model_.state().timeline);
        }
    } else {
        delete preparedDivider_;
        delete prepared_;
        timelineDivider_ = new Divider;
        timeline_ = new TimelineSection(model_.state().timeline);
    }
    prepared_ = nullptr;
    preparedDivider_ = nullptr;
    preparedFrom_.reset();
    stack_->addWidget(timelineDivider_);
    stack_->addWidget(timeline_);
    timelineDivider_->show();
    timeline_->show();
    if (shownCard) {
        showLaidOut(timeline_);
    }
}

} // namespace stowlark
