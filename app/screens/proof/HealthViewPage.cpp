/*
 * Builds the Proof screen's scrolling page and each of its parts, one per turn of PartTurns.
 * Drawn::of takes a snapshot of what the page shows, which draw compares with the one before to
 * change only the parts that differ. makePage must run first: it creates Parts, the scroll frame
 * and the page column with a trailing stretch, then marks the health, actions and checked parts
 * due. placeHealth rebuilds the health card and marks the timeline due; placeTimeline then fills
 * that in. makeActions and makeChecked insert their parts just above the stretch.
 */
#include "app/screens/proof/HealthViewParts.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/proof/ProofContent.hpp"
#include "app/screens/proof/ProofEntriesList.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"
#include "app/screens/status/StateHeadline.hpp"
#include "app/screens/status/TimelineSection.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The making of the Proof screen's parts, each on its turn.

namespace stowlark {

// The destinations are listed even when no repository can be shown; in that case every other field
// keeps its default, so two such snapshots compare equal whenever their destination lists and
// selection match.
HealthView::Drawn HealthView::Drawn::of(const AppModelState& state,
                                        const std::optional<RepositoryID>& selected, Date now) {
    Drawn drawn;
    for (const Repository& repository : state.repositories) {
        drawn.destinations.emplace_back(repository.id, repository.name);
    }
    drawn.selected = selected;
    const auto repository = currentRepository(state.repositories, selected);
    if (!repository) {
        return drawn;
    }
    // Looks up the shown repository's id in any map keyed by it and returns a copy of the value,
    // or nullopt when the map has no entry, so a missing assessment or timeline is still a value
    // that can be compared.
    const auto entryOf = [&](const auto& map) {
        const auto found = map.find(repository->id);
        return found == map.end() ? std::nullopt : std::optional(found->second);
    };
    drawn.shown = repository->id;
    drawn.assessment = entryOf(state.assessments);
    drawn.timeline = entryOf(state.timelineByRepository);
    drawn.activity = activityRowContent(entryOf(state.activity), entryOf(state.lastOutcome), now,
                                        entryOf(state.assessments));
    // Busy means the activity map has any entry for this destination; drawActions disables the
    // three proof buttons while it does.
    drawn.busy = state.activity.contains(repository->id);
    drawn.networked = repository->backend.isNetworked();
    drawn.readsAllData = state.fullReadRepositories.contains(repository->id);
    drawn.nothingChecked = nothingCheckedSentence(state, *repository);
    return drawn;
}

namespace {

// A column with no margins, used by every part so that a card's padding is the only inset.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The last argument joins the badge name and the headline with ". " into a single text for the
// whole row, so the row reads as one sentence.
QWidget* headlineRow(const HealthAssessment& assessment) {
    const HealthBadgeContent badge = healthBadgeContent(assessment.state, true);
    const QString name = *badge.title;
    const QString headline = QString::fromStdString(assessment.headline);
    auto* row = new StateHeadline(badge.symbol, tint(assessment.state), name, headline,
                                  name + QStringLiteral(". ") + headline);
    row->setObjectName(QStringLiteral("healthHeadline"));
    return row;
}

/// healthCard is the card of the destination's health and findings, without its timeline;
/// its parts go in parts.
QWidget* healthCard(const AppModelState& state, const Repository& repository, QVBoxLayout*& parts) {
    // The content's column is handed back through parts so that placeTimeline can later append the
    // divider and timeline to it. With no assessment for the repository the card is left empty.
    auto* content = new QWidget;
    parts = column(content, 22);
    if (const auto assessment = state.assessments.find(repository.id);
        assessment != state.assessments.end()) {
        parts->addWidget(headlineRow(assessment->second));
        for (const HealthFinding& finding : assessment->second.findings) {
            auto* row = new FindingRow(finding);
            // The row's object name is the finding's id, copied by length from its data, so each
            // finding row can be found by name.
            row->setObjectName(QString::fromUtf8(finding.id().data(),
                                                 static_cast<qsizetype>(finding.id().size())));
            parts->addWidget(row);
        }
    }
    auto* card = new Card(22, 18, content);
    card->setObjectName(QStringLiteral("healthCard"));
    return card;
}

// Returns null both when there is no timeline and when it has no days, so an empty timeline never
// sets the timeline part due and never adds a divider.
const ProofTimeline* shownTimeline(const AppModelState& state, const Repository& repository) {
    const auto timeline = state.timelineByRepository.find(repository.id);
    return timeline != state.timelineByRepository.end() && !timeline->second.days().empty()
               ? &timeline->second
               : nullptr;
}

// Every proof button carries its title as its accessible name; passing busy as true creates it
// disabled.
QPushButton* proofButton(const QString& title, const QString& help, bool busy) {
    auto* button = new QPushButton(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setEnabled(!busy);
    return button;
}

} // namespace

void HealthView::placeHealth(const Repository& repository) {
    // The card holds no control: it is made anew where it stood. Its timeline comes on the
    // next turn, so that neither holds the window for more than a frame; meanwhile the card
    // keeps the room the old one had, so that the page below it does not move twice.
    Parts& parts = *parts_;
    QWidget* old = parts.health;
    parts.health = healthCard(model_.state(), repository, parts.healthColumn);
    const bool timelineDue = shownTimeline(model_.state(), repository) != nullptr;
    // Only a replaced card is held at the old card's height, and only while a timeline is still to
    // come. The stretch is the spacer that placeTimeline removes again.
    if (old && timelineDue) {
        // The room is left below the parts, which keep their own heights.
        parts.healthColumn->addStretch(1);
        parts.health->setMinimumHeight(old->height());
    }
    // Index 1 when the picker holds index 0, so the card always sits directly under the picker, or
    // at the top when there is only one destination.
    parts.column->insertWidget(parts.picker ? 1 : 0, parts.health);
    parts.health->show();
    if (old) {
        parts.column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (timelineDue) {
        turns_->setDue(timelinePart);
    }
}

void HealthView::placeTimeline(const Repository& repository) {
    Parts& parts = *parts_;
    QVBoxLayout* cardColumn = parts.healthColumn;
    // Takes away the stretch left by placeHealth, but only if the column's last item is a spacer,
    // so running without it does not remove a widget.
    if (cardColumn->count() > 0 &&
        cardColumn->itemAt(cardColumn->count() - 1)->spacerItem() != nullptr) {
        delete cardColumn->takeAt(cardColumn->count() - 1);
    }
    if (const ProofTimeline* timeline = shownTimeline(model_.state(), repository)) {
        cardColumn->addWidget(new Divider);
        cardColumn->addWidget(new TimelineSection(*timeline));
    }
    // Clears the old card's height once the timeline is in, and the card shrinks or grows to fit
    // its own contents.
    parts.health->setMinimumHeight(0);
}

QWidget* HealthView::makePicker(const std::vector<Repository>& repositories) {
    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("destinationPicker"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The group is exclusive, so checking one segment unchecks the one before; draw sets each
    // segment's checked state from selected_.
    auto* group = new QButtonGroup(picker);
    for (const Repository& destination : repositories) {
        // A button reads "&" as the mark of its shortcut letter; a name shows it as typed.
        auto* segment = new QPushButton(QString::fromStdString(destination.name)
                                            .replace(QLatin1Char('&'), QStringLiteral("&&")));
        // draw matches this name against selected_->description() to check the right segment, and
        // clears it on a picker being replaced.
        segment->setObjectName(QString::fromStdString(destination.id.description()));
        segment->setCheckable(true);
        group->addButton(segment);
        // A segment checked in any way shows its destination: a click, the keys, or the toggle
        // a screen reader offers, which checks the button without clicking it.
        connect(segment, &QPushButton::toggled, this, [this, id = destination.id](bool checked) {
            // When draw checks the segment of the destination already selected, this guard keeps
            // select, and so draw, from running again.
            if (checked && selected_ != id) {
                select(id);
            }
        });
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    markAsContainer(picker, QStringLiteral("Destination"));
    return picker;
}

// Only the frame is made here; the health, actions and checked parts follow on turns of their own,
// and the timeline becomes due only once placeHealth finds a timeline to show.
void HealthView::makePage() {
    parts_ = std::make_unique<Parts>();
    Parts& parts = *parts_;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the holder and page take the viewport's width; the horizontal bar is off,
    // leaving the rows to wrap instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside are the stops; the area scrolls to the one that takes focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    parts.scroll = scroll;

    auto* page = new PageBackground;
    parts.page = page;
    parts.column = new QVBoxLayout(page);
    parts.column->setContentsMargins(28, 28, 28, 28);
    parts.column->setSpacing(22);

    // This stretch must stay the column's last item: makeActions and makeChecked insert before
    // count() - 1, and the health card goes at index 0 or 1, all above it.
    parts.column->addStretch(1);
    holderColumn->addWidget(page);
    showContent(scroll);
    for (const Part part : {healthPart, actionsPart, checkedPart}) {
        turns_->setDue(part);
    }
}

void HealthView::makeActions() {
    Parts& parts = *parts_;
    auto* actions = new QWidget;
    auto* actionColumn = column(actions, 10);
    // Starts empty; drawActions sets its content from the snapshot right after the part is made.
    parts.activity = new DestinationActivityRow(ActivityRowContent{});
    actionColumn->addWidget(parts.activity);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The buttons act on the destination shown when they are pressed.
    parts.check =
        proofButton(QStringLiteral("Check the backup"),
                    QStringLiteral("Confirms every file the backup refers to is present"), false);
    parts.check->setObjectName(QStringLiteral("checkBackup"));
    connect(parts.check, &QPushButton::clicked, this, [this] {
        if (const auto repository = shownRepository()) {
            model_.startCheck(*repository, false);
        }
    });
    // The deep check's help depends on the destination, so drawActions sets it and updates it only
    // when the text differs.
    parts.deep = proofButton(QStringLiteral("Deep check"), QString(), false);
    parts.deep->setObjectName(QStringLiteral("deepCheck"));
    connect(parts.deep, &QPushButton::clicked, this, [this] {
        if (const auto repository = shownRepository()) {
            model_.startCheck(*repository, true);
        }
    });
    parts.drill = proofButton(QStringLiteral("Test a restore"),
                              QStringLiteral("Takes real files out of the backup and compares "
                                             "them with the originals"),
                              false);
    parts.drill->setObjectName(QStringLiteral("testRestore"));
    connect(parts.drill, &QPushButton::clicked, this, [this] {
        if (const auto repository = shownRepository()) {
            model_.startDrill(*repository);
        }
    });
    auto* exporting = new QPushButton(
        symbolIcon(QStringLiteral("square.and.arrow.up"), palette().color(QPalette::ButtonText)),
        QStringLiteral("Export report…"));
    exporting->setObjectName(QStringLiteral("exportReport"));
    exporting->setAccessibleName(QStringLiteral("Export report"));
    exporting->setAccessibleDescription(
        QStringLiteral("Saves a PDF of everything that has been verified"));
    connect(exporting, &QPushButton::clicked, this, &HealthView::exportReport);
    // The buttons start enabled; drawActions enables or disables them to match the busy state of
    // the destination shown.
    for (QPushButton* button : {parts.check, parts.deep, parts.drill}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(exporting);
    actionColumn->addLayout(buttons);
    // Before the stretch that keeps the page's parts at its top.
    parts.column->insertWidget(parts.column->count() - 1, actions);
    actions->show();
}

void HealthView::makeChecked() {
    Parts& parts = *parts_;
    auto* list = new QWidget;
    auto* listLayout = column(list, 16);
    // Hidden or shown, and filled in, by drawExportMessage from exportMessage_, which exportReport
    // sets after writing the file.
    parts.exportMessage = new KitLabel(QString(), TextStyle::callout, {}, Foreground::secondary);
    parts.exportMessage->setObjectName(QStringLiteral("exportMessage"));
    parts.exportMessage->setWordWrap(true);
    listLayout->addWidget(parts.exportMessage);
    parts.nothing = new KitLabel(QString(), TextStyle::body, {}, Foreground::secondary);
    parts.nothing->setWordWrap(true);
    listLayout->addWidget(parts.nothing);
    parts.entries = new ProofEntriesModel;
    // drawEntries shows either this list or the "nothing" label, depending on whether the model
    // has any rows.
    parts.list = new ProofEntriesList(parts.entries);
    listLayout->addWidget(parts.list);
    auto* checked = new QWidget;
    auto* checkedLayout = column(checked, 10);
    checkedLayout->addWidget(new SectionHeader(QStringLiteral("What has been checked")));
    auto* listCard = new Card(22, 14, list);
    listCard->setObjectName(QStringLiteral("checkedList"));
    checkedLayout->addWidget(listCard);
    // Shown at once since its parent is already visible; holdEntries later reads the list's parent
    // to keep its room while entries are read.
    parts.column->insertWidget(parts.column->count() - 1, checked);
    checked->show();
}

} // namespace stowlark
