/*
 * Builds and refreshes the dashboard's recent-activity card. reading() turns the model's state and
 * the clock's now into day groups, per-day headings and counts, row contents and run ids, and
 * showState compares that with what is drawn. If headings and rows are unchanged, nothing is
 * redrawn. If the days, per-day counts and each row's destination presence match, the existing
 * ActivityRow widgets take the new rows in place; otherwise a new card replaces the old one.
 * prepare can build that replacement hidden and lay it out on a later call, and showState adopts
 * it only when its reading still equals the current one.
 */
#include "app/screens/status/RecentActivitySection.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/status/LaidOutAhead.hpp"
#include "app/screens/status/RecentActivityContent.hpp"
#include "core/system/Clock.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <span>

namespace stowlark {

namespace {

// dayGroup shows a day's runs from their rows, worked out once for the comparison with what is
// drawn: composing a sentence costs more than making the row's widgets.
QWidget* dayGroup(const RecentActivityGroup& group, std::span<const RecentActivityRow> rows,
                  std::vector<ActivityRow*>& made) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title =
        new KitLabel(group.title, TextStyle::caption, QFont::DemiBold, Foreground::secondary);
    markAsHeading(title, group.title);
    column->addWidget(title);
    // rows is indexed by the run's place in the group, so it must hold at least group.runs.size()
    // entries; makeCard passes exactly that many.
    for (std::size_t index = 0; index < group.runs.size(); ++index) {
        auto* row = new ActivityRow(rows[index]);
        // The run's id names the row; showInPlace renames a reused row to the run it now shows.
        row->setObjectName(QString::fromStdString(group.runs[index].id));
        column->addWidget(row);
        // made gathers rows across all groups in drawn order, the same flat order as
        // Reading::rows, so showInPlace can pair them by one index.
        made.push_back(row);
    }
    return widget;
}

} // namespace

ActivityRow::ActivityRow(const RecentActivityRow& row, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* mark = mark_ =
        new SymbolView(row.mark.symbol, pixelSize(TextStyle::caption), row.mark.colour);
    markAsDecorative(mark);
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 2, 0, 0);
    markColumn->addWidget(mark);
    markColumn->addStretch(1);
    layout->addLayout(markColumn);
    // The name label and its middle-dot separator exist only for rows built with a destination,
    // and setRow cannot add or remove them; this is why fitsInPlace requires each row's
    // destination presence to match.
    if (row.destination) {
        auto* name = destination_ =
            new KitLabel(*row.destination, TextStyle::callout, QFont::Medium);
        layout->addWidget(name, 0, Qt::AlignTop);
        layout->addWidget(
            new KitLabel(QStringLiteral("·"), TextStyle::callout, {}, Foreground::secondary), 0,
            Qt::AlignTop);
    }
    auto* sentence = sentence_ =
        new KitLabel(row.sentence, TextStyle::callout, {},
                     row.destination ? Foreground::secondary : Foreground::primary);
    sentence->setWordWrap(true);
    sentence->setObjectName(QStringLiteral("sentence"));
    layout->addWidget(sentence, 1, Qt::AlignTop);
    layout->addSpacing(10);
    auto* when = when_ = new KitLabel(row.when, TextStyle::caption, {}, Foreground::secondary);
    when->setObjectName(QStringLiteral("when"));
    layout->addWidget(when, 0, Qt::AlignTop);
    // The whole row is one element to a screen reader, read by the label, which carries the dated
    // sentence.
    markAsOneElement(this, row.accessibleLabel);
}

void ActivityRow::setRow(const RecentActivityRow& row) {
    // QLabel leaves an unchanged text alone: no new layout, no repaint.
    mark_->setLook(row.mark.symbol, row.mark.colour);
    // fitsInPlace makes both sides have a destination or neither, so a missing label here means no
    // name to show.
    if (destination_ && row.destination) {
        destination_->setText(*row.destination);
    }
    sentence_->setText(row.sentence);
    when_->setText(row.when);
    // The label is set again because the dated sentence in it can change even when the visible
    // texts do not.
    markAsOneElement(this, row.accessibleLabel);
}

RecentActivitySection::RecentActivitySection(AppModel& model,
                                             std::shared_ptr<const ClockProviding> clock,
                                             std::function<void()> openLog, QWidget* parent)
    : QWidget(parent), model_(model), clock_(std::move(clock)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    header_ = new SectionHeader(
        QStringLiteral("Recent activity"),
        [openLog = std::move(openLog)] {
            // openLog may be empty, and the link then does nothing.
            if (openLog) {
                openLog();
            }
        },
        QStringLiteral("Open log"));
    layout->addWidget(header_);
}

// For example, three runs today and two yesterday give headings [Today, Yesterday], sizes [3, 2],
// and five ids and rows in that order.
RecentActivitySection::Reading RecentActivitySection::reading() const {
    const AppModelState& state = model_.state();
    const Date now = clock_->now();
    Reading reading;
    reading.groups = groupRunsByDay(state.recentActivity, model_.calendar(), now);
    // empty looks at the whole list, which drives the placeholder text, while groups hold at most
    // the first recentActivityShown runs.
    reading.empty = state.recentActivity.empty();
    for (const RecentActivityGroup& group : reading.groups) {
        reading.headings.push_back(group.title);
        reading.sizes.push_back(group.runs.size());
        for (const RunRecord& run : group.runs) {
            reading.ids.push_back(QString::fromStdString(run.id));
            reading.rows.push_back(recentActivityRow(run, state.repositories, now));
        }
    }
    return reading;
}

bool RecentActivitySection::prepare() {
    Reading next = reading();
    // There is nothing to build ahead when showState would leave the card alone or reuse its rows.
    if ((next.headings == drawnHeadings_ && next.rows == drawnRows_) || fitsInPlace(next)) {
        return false;
    }
    if (prepared_ && preparedReading_ == next) {
        // Made on the turn before: laid out on this one, each taking about as long.
        if (preparedLaidOut_) {
            return false;
        }
        // The card is laid out at the section's current width.
        layOutAhead(prepared_, width());
        preparedLaidOut_ = true;
        return true;
    }
    // A card prepared for a different reading is discarded before a new one is made.
    delete prepared_;
    preparedRowWidgets_.clear();
    // Made here and left hidden until showState shows it.
    prepared_ = makeCard(next, preparedRowWidgets_);
    prepared_->setParent(this);
    preparedLaidOut_ = false;
    preparedReading_ = std::move(next);
    return true;
}

Card* RecentActivitySection::makeCard(const Reading& reading, std::vector<ActivityRow*>& rows) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (reading.empty) {
        column->addWidget(
            new KitLabel(QStringLiteral("Nothing yet. The first backup will appear here."),
                         TextStyle::body, {}, Foreground::secondary));
    } else {
        // first is the offset of each day's rows in the flat list: sizes [3, 2] give subspans [0,
        // 3) and [3, 5).
        std::size_t first = 0;
        for (const RecentActivityGroup& group : reading.groups) {
            column->addWidget(
                dayGroup(group, std::span(reading.rows).subspan(first, group.runs.size()), rows));
            first += group.runs.size();
        }
    }
    auto* card = new Card(22, 14, content);
    card->setObjectName(QStringLiteral("recentActivity"));
    return card;
}

void RecentActivitySection::showState() {
    Reading next = reading();
    // Nothing drawn changes, so any prepared card is no longer needed.
    if (next.headings == drawnHeadings_ && next.rows == drawnRows_) {
        dropPrepared();
        return;
    }
    // Headings and sizes are the same in this case, so only the rows need recording.
    if (showInPlace(next)) {
        drawnRows_ = std::move(next.rows);
        dropPrepared();
        return;
    }
    Card* card = nullptr;
    // The prepared card and its rows are taken only when they were built from this exact reading.
    if (prepared_ && preparedReading_ == next) {
        card = std::exchange(prepared_, nullptr);
        rowWidgets_ = std::exchange(preparedRowWidgets_, {});
    } else {
        rowWidgets_.clear();
        card = makeCard(next, rowWidgets_);
    }
    dropPrepared();
    drawnHeadings_ = std::move(next.headings);
    drawnSizes_ = std::move(next.sizes);
    drawnRows_ = std::move(next.rows);
    // The old card leaves the layout and is hidden now, but its deletion waits for the event loop.
    if (card_) {
        layout()->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
    }
    card_ = card;
    layout()->addWidget(card_);
    // Shown now and laid out with the rest of the page on this turn, where the layout would
    // show it on a turn of its own.
    card_->show();
}

void RecentActivitySection::dropPrepared() {
    delete prepared_;
    preparedRowWidgets_.clear();
    preparedReading_.reset();
}

bool RecentActivitySection::fitsInPlace(const Reading& reading) const {
    // Without a card, with the placeholder showing, or with days, per-day counts or row count
    // differing, the rows already made cannot take the reading.
    if (!card_ || reading.empty || reading.headings != drawnHeadings_ ||
        reading.sizes != drawnSizes_ || reading.rows.size() != rowWidgets_.size()) {
        return false;
    }
    // Each row must keep its destination presence, since ActivityRow cannot grow or drop its name
    // label.
    for (std::size_t index = 0; index < reading.rows.size(); ++index) {
        if (reading.rows[index].destination.has_value() !=
            drawnRows_[index].destination.has_value()) {
            return false;
        }
    }
    return true;
}

bool RecentActivitySection::showInPlace(const Reading& reading) {
    // A new run mostly moves the others down a row under the same days: the rows keep their
    // widgets and take the runs now in their places, where making the card anew would be a
    // new element to a screen reader and lay it all out again.
    if (!fitsInPlace(reading)) {
        return false;
    }
    for (std::size_t index = 0; index < reading.rows.size(); ++index) {
        // The row is renamed to the id of the run that now takes its place.
        rowWidgets_[index]->setObjectName(reading.ids[index]);
        rowWidgets_[index]->setRow(reading.rows[index]);
    }
    return true;
}

} // namespace stowlark
