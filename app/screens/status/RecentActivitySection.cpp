#include "app/screens/status/RecentActivitySection.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/SymbolView.hpp"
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
    for (std::size_t index = 0; index < group.runs.size(); ++index) {
        auto* row = new ActivityRow(rows[index]);
        row->setObjectName(QString::fromStdString(group.runs[index].id));
        column->addWidget(row);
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
    markAsOneElement(this, row.accessibleLabel);
}

void ActivityRow::setRow(const RecentActivityRow& row) {
    // QLabel leaves an unchanged text alone: no new layout, no repaint.
    mark_->setLook(row.mark.symbol, row.mark.colour);
    if (destination_ && row.destination) {
        destination_->setText(*row.destination);
    }
    sentence_->setText(row.sentence);
    when_->setText(row.when);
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
            if (openLog) {
                openLog();
            }
        },
        QStringLiteral("Open log"));
    layout->addWidget(header_);
    showState();
}

void RecentActivitySection::showState() {
    const AppModelState& state = model_.state();
    const Date now = clock_->now();
    const auto groups = groupRunsByDay(state.recentActivity, model_.calendar(), now);
    std::vector<QString> headings;
    std::vector<std::size_t> sizes;
    std::vector<RecentActivityRow> rows;
    std::vector<QString> ids;
    for (const RecentActivityGroup& group : groups) {
        headings.push_back(group.title);
        sizes.push_back(group.runs.size());
        for (const RunRecord& run : group.runs) {
            ids.push_back(QString::fromStdString(run.id));
            rows.push_back(recentActivityRow(run, state.repositories, now));
        }
    }
    if (headings == drawnHeadings_ && rows == drawnRows_) {
        return;
    }
    if (showInPlace(headings, sizes, rows, ids, state.recentActivity.empty())) {
        drawnRows_ = std::move(rows);
        return;
    }
    drawnHeadings_ = std::move(headings);
    drawnSizes_ = std::move(sizes);
    drawnRows_ = std::move(rows);
    rowWidgets_.clear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (state.recentActivity.empty()) {
        column->addWidget(
            new KitLabel(QStringLiteral("Nothing yet. The first backup will appear here."),
                         TextStyle::body, {}, Foreground::secondary));
    } else {
        std::size_t first = 0;
        for (const RecentActivityGroup& group : groups) {
            column->addWidget(dayGroup(
                group, std::span(drawnRows_).subspan(first, group.runs.size()), rowWidgets_));
            first += group.runs.size();
        }
    }
    if (card_) {
        layout()->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
    }
    card_ = new Card(22, 14, content);
    card_->setObjectName(QStringLiteral("recentActivity"));
    layout()->addWidget(card_);
}

bool RecentActivitySection::showInPlace(const std::vector<QString>& headings,
                                        const std::vector<std::size_t>& sizes,
                                        const std::vector<RecentActivityRow>& rows,
                                        const std::vector<QString>& ids, bool empty) {
    // A new run mostly moves the others down a row under the same days: the rows keep their
    // widgets and take the runs now in their places, where making the card anew would be a
    // new element to a screen reader and lay it all out again.
    if (!card_ || empty || headings != drawnHeadings_ || sizes != drawnSizes_ ||
        rows.size() != rowWidgets_.size()) {
        return false;
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].destination.has_value() != drawnRows_[index].destination.has_value()) {
            return false;
        }
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        rowWidgets_[index]->setObjectName(ids[index]);
        rowWidgets_[index]->setRow(rows[index]);
    }
    return true;
}

} // namespace stowlark
