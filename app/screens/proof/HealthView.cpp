#include "app/screens/proof/HealthView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/StatusViewContent.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/proof/ProofContent.hpp"
#include "app/screens/proof/ProofEntriesList.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"
#include "app/screens/status/StateHeadline.hpp"
#include "app/screens/status/TimelineSection.hpp"
#include "core/system/Clock.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace stowlark {

/// Drawn is what the page shows of the model. A part of the page is drawn again only when its
/// part of this differs, and the three history queries of the list run again only when any of
/// it does, not for every progress report of a running backup: the history changes only with a
/// finished task or a refresh, which change these too.
struct HealthView::Drawn {
    std::vector<std::pair<RepositoryID, std::string>> destinations;
    std::optional<RepositoryID> selected;
    std::optional<RepositoryID> shown;
    std::optional<HealthAssessment> assessment;
    std::optional<ProofTimeline> timeline;
    ActivityRowContent activity;
    bool busy = false;
    bool networked = false;
    bool readsAllData = false;
    bool backedUpFromHere = false;

    static Drawn of(const AppModelState& state, const std::optional<RepositoryID>& selected,
                    Date now) {
        Drawn drawn;
        for (const Repository& repository : state.repositories) {
            drawn.destinations.emplace_back(repository.id, repository.name);
        }
        drawn.selected = selected;
        const auto repository = currentRepository(state.repositories, selected);
        if (!repository) {
            return drawn;
        }
        const auto entryOf = [&](const auto& map) {
            const auto found = map.find(repository->id);
            return found == map.end() ? std::nullopt : std::optional(found->second);
        };
        drawn.shown = repository->id;
        drawn.assessment = entryOf(state.assessments);
        drawn.timeline = entryOf(state.timelineByRepository);
        drawn.activity = activityRowContent(entryOf(state.activity), entryOf(state.lastOutcome),
                                            now, entryOf(state.assessments));
        drawn.busy = state.activity.contains(repository->id);
        drawn.networked = repository->backend.isNetworked();
        drawn.readsAllData = state.fullReadRepositories.contains(repository->id);
        drawn.backedUpFromHere = std::ranges::any_of(state.sourceSets, [&](const SourceSet& set) {
            return set.backsUpInto(repository->id);
        });
        return drawn;
    }
    bool operator==(const Drawn&) const = default;
};

/// Parts are the scrolling proof's widgets that a change of the model or of the destination
/// shown changes in place: the keyboard focus stays in its control, the reader's place in the
/// page, and a screen reader reads only what changed.
struct HealthView::Parts {
    /// Steps of the page made so far: the frame and picker, the health card, the actions, and
    /// the list of what has been checked, made once its entries are read.
    enum Built { frameMade, healthMade, actionsMade, checkedMade };
    Built built = frameMade;
    QScrollArea* scroll = nullptr;
    QWidget* page = nullptr;
    QVBoxLayout* column = nullptr;
    QWidget* picker = nullptr;
    QWidget* health = nullptr;
    /// healthColumn holds the health card's parts, to which its timeline is added on a turn of
    /// its own, when timelineDue.
    QVBoxLayout* healthColumn = nullptr;
    bool timelineDue = false;
    DestinationActivityRow* activity = nullptr;
    QPushButton* check = nullptr;
    QPushButton* deep = nullptr;
    QPushButton* drill = nullptr;
    KitLabel* exportMessage = nullptr;
    KitLabel* nothing = nullptr;
    ProofEntriesList* list = nullptr;
    ProofEntriesModel* entries = nullptr;
    /// entriesDue is whether the list waits for the entries of a change: read on one turn into
    /// entriesRead, shown on the next.
    bool entriesDue = false;
    /// scrollBarDue is whether the entries read will make the page scroll, and its scroll bar
    /// is shown on the next turn, before the list.
    bool scrollBarDue = false;
    /// scrollBarAhead is whether the bar shows ahead of the list, until the turn after it.
    bool scrollBarAhead = false;
    std::optional<std::vector<ProofReport::Entry>> entriesRead;
};

namespace {

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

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
    auto* content = new QWidget;
    parts = column(content, 22);
    if (const auto assessment = state.assessments.find(repository.id);
        assessment != state.assessments.end()) {
        parts->addWidget(headlineRow(assessment->second));
        for (const HealthFinding& finding : assessment->second.findings) {
            auto* row = new FindingRow(finding);
            row->setObjectName(QString::fromUtf8(finding.id().data(),
                                                 static_cast<qsizetype>(finding.id().size())));
            parts->addWidget(row);
        }
    }
    auto* card = new Card(22, 18, content);
    card->setObjectName(QStringLiteral("healthCard"));
    return card;
}

const ProofTimeline* shownTimeline(const AppModelState& state, const Repository& repository) {
    const auto timeline = state.timelineByRepository.find(repository.id);
    return timeline != state.timelineByRepository.end() && !timeline->second.days().empty()
               ? &timeline->second
               : nullptr;
}

QPushButton* proofButton(const QString& title, const QString& help, bool busy) {
    auto* button = new QPushButton(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setEnabled(!busy);
    return button;
}

} // namespace

HealthView::HealthView(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Proof"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageTitleBar(windowTitle()));
    buildTurn_ = new QTimer(this);
    buildTurn_->setSingleShot(true);
    // A frame: a timer is due at its start plus its interval, and Qt runs the due timers in that
    // order. A turn is started before the layout and paint of the part just added, which take
    // a few milliseconds; a shorter interval would be due before the timers that fell due
    // meanwhile (an animation's, a progress report's), and the turns would follow one another
    // without them.
    buildTurn_->setTimerType(Qt::PreciseTimer);
    buildTurn_->setInterval(16);
    connect(buildTurn_, &QTimer::timeout, this, &HealthView::buildNext);
    draw();
    connect(&model_, &AppModel::stateChanged, this, &HealthView::modelChanged);
}

HealthView::~HealthView() = default;

void HealthView::select(const RepositoryID& repository) {
    selected_ = repository;
    draw();
}

void HealthView::modelChanged() {
    if (!drawn_ || *drawn_ != Drawn::of(model_.state(), selected_, model_.clock()->now())) {
        draw();
    }
}

std::optional<Repository> HealthView::shownRepository() const {
    return currentRepository(model_.state().repositories, selected_);
}

void HealthView::draw() {
    const AppModelState& state = model_.state();
    auto next = std::make_unique<Drawn>(Drawn::of(state, selected_, model_.clock()->now()));
    if (state.repositories.empty()) {
        drawn_ = std::move(next);
        if (!qobject_cast<EmptyStateView*>(content_.data())) {
            buildTurn_->stop();
            parts_.reset();
            showContent(new EmptyStateView(
                QStringLiteral("checkmark.seal"), QStringLiteral("Nothing to prove yet"),
                QStringLiteral("Once a backup has run, Stowlark starts checking it and testing "
                               "restores, and the results appear here.")));
            emit pageDrawn();
        }
        return;
    }
    const bool made = !parts_;
    if (made) {
        makePage();
    }
    const Drawn* before = made ? nullptr : drawn_.get();
    const Repository repository = *shownRepository();
    Parts& parts = *parts_;
    if (before && *before != *next) {
        // Read for what the page showed until now.
        parts.entriesRead.reset();
    }

    if (!before || before->destinations != next->destinations) {
        // The keyboard goes straight from the old segment to the new one, shown beside it: the
        // old one, hidden with the focus, would hand it to the window's first stop.
        const FocusPlace place(parts.page);
        QWidget* old = parts.picker;
        parts.picker = state.repositories.size() >= 2 ? makePicker(state.repositories) : nullptr;
        if (parts.picker) {
            parts.column->insertWidget(0, parts.picker);
            if (!made) {
                parts.picker->show();
            }
        }
        if (old) {
            // Its segments no longer answer to their names, which are the new ones'.
            old->setObjectName(QString());
            place.handOver(parts.page);
            parts.column->removeWidget(old);
            old->hide();
            // Deleted later, out of the view: the segment whose click led here may lie on it.
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    if (parts.picker) {
        for (auto* segment : parts.picker->findChildren<QPushButton*>()) {
            segment->setChecked(selected_ &&
                                segment->objectName().toStdString() == selected_->description());
        }
    }

    if (parts.built >= Parts::healthMade &&
        (!before || before->shown != next->shown || before->assessment != next->assessment ||
         before->timeline != next->timeline)) {
        placeHealth(repository);
    }
    if (parts.built >= Parts::actionsMade) {
        drawActions(before, *next);
    }
    if (parts.built >= Parts::checkedMade) {
        drawExportMessage();
        if (!before || *before != *next) {
            holdEntries();
        }
    }
    drawn_ = std::move(next);
}

bool HealthView::pageComplete() const {
    return parts_
               ? parts_->built == Parts::checkedMade && !parts_->timelineDue && !parts_->entriesDue
               : qobject_cast<EmptyStateView*>(content_.data()) != nullptr;
}

void HealthView::buildNext() {
    if (!parts_) {
        return;
    }
    // A part is made from the model as it is now, beside parts that show the same.
    if (!drawn_ || *drawn_ != Drawn::of(model_.state(), selected_, model_.clock()->now())) {
        draw();
        if (!parts_) {
            return;
        }
    }
    Parts& parts = *parts_;
    const Repository repository = *shownRepository();
    if (parts.scrollBarAhead && parts.built == Parts::checkedMade) {
        // The list is laid out by now: the bar shows as the page needs, as it would have,
        // and goes if the page no longer scrolls (a pick on the way, a taller window).
        parts.scrollBarAhead = false;
        parts.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    if (parts.timelineDue) {
        placeTimeline(repository);
        buildTurn_->start();
        return;
    }
    switch (parts.built) {
    case Parts::frameMade:
        placeHealth(repository);
        parts.built = Parts::healthMade;
        break;
    case Parts::healthMade:
        makeActions();
        parts.built = Parts::actionsMade;
        drawActions(nullptr, *drawn_);
        break;
    case Parts::checkedMade:
        if (parts.entriesDue && !parts.entriesRead) {
            parts.entriesRead = proofEntries(model_.history(), repository.id);
            buildTurn_->start();
        } else if (parts.entriesDue) {
            drawEntries(*drawn_);
            emit pageDrawn();
        }
        return;
    case Parts::actionsMade:
        // The entries are read on a turn of their own, the scroll bar they will need shown on
        // the next, and the list made with them on the one after.
        if (!parts.entriesRead) {
            parts.entriesRead = proofEntries(model_.history(), repository.id);
            parts.scrollBarDue = pageWillScroll();
            break;
        }
        if (std::exchange(parts.scrollBarDue, false)) {
            showScrollBar();
            break;
        }
        makeChecked();
        parts.built = Parts::checkedMade;
        drawExportMessage();
        drawEntries(*drawn_);
        if (parts.scrollBarAhead) {
            buildTurn_->start();
        }
        emit pageDrawn();
        return;
    }
    buildTurn_->start();
}

void HealthView::placeHealth(const Repository& repository) {
    // The card holds no control: it is made anew where it stood. Its timeline comes on the
    // next turn, so that neither holds the window for more than a frame; meanwhile the card
    // keeps the room the old one had, so that the page below it does not move twice.
    Parts& parts = *parts_;
    QWidget* old = parts.health;
    parts.health = healthCard(model_.state(), repository, parts.healthColumn);
    parts.timelineDue = shownTimeline(model_.state(), repository) != nullptr;
    if (old && parts.timelineDue) {
        // The room is left below the parts, which keep their own heights.
        parts.healthColumn->addStretch(1);
        parts.health->setMinimumHeight(old->height());
    }
    parts.column->insertWidget(parts.picker ? 1 : 0, parts.health);
    parts.health->show();
    if (old) {
        parts.column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (parts.timelineDue) {
        buildTurn_->start();
    }
}

void HealthView::placeTimeline(const Repository& repository) {
    Parts& parts = *parts_;
    parts.timelineDue = false;
    QVBoxLayout* cardColumn = parts.healthColumn;
    if (cardColumn->count() > 0 &&
        cardColumn->itemAt(cardColumn->count() - 1)->spacerItem() != nullptr) {
        delete cardColumn->takeAt(cardColumn->count() - 1);
    }
    if (const ProofTimeline* timeline = shownTimeline(model_.state(), repository)) {
        cardColumn->addWidget(new Divider);
        cardColumn->addWidget(new TimelineSection(*timeline));
    }
    parts.health->setMinimumHeight(0);
}

bool HealthView::pageWillScroll() const {
    // The rows' least height is known before any is wrapped: the bar never shows ahead on a
    // page that will not scroll.
    const Parts& parts = *parts_;
    const QScrollArea* scroll = parts.scroll;
    if (scroll->verticalScrollBar()->isVisible()) {
        return false;
    }
    const int width = parts.page->width();
    const int above = parts.column->hasHeightForWidth() ? parts.column->heightForWidth(width)
                                                        : parts.column->sizeHint().height();
    const int least =
        above + ProofEntriesList::leastHeight(static_cast<int>(parts.entriesRead->size()));
    return least > scroll->viewport()->height();
}

void HealthView::showScrollBar() {
    // The page narrows by the bar on a turn of its own, with nothing new on it: the list's turn
    // then lays the page out and wraps its rows at one width only.
    parts_->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    parts_->scrollBarAhead = true;
}

void HealthView::drawActions(const Drawn* before, const Drawn& next) {
    // The line telling the work first, which then holds the focus of the buttons its work
    // disables, and hands it back when they are enabled again.
    Parts& parts = *parts_;
    if (!before || before->activity != next.activity) {
        parts.activity->setContent(next.activity);
    }
    const QString deepHelp = deepCheckDescription(next.networked, next.readsAllData);
    if (parts.deep->toolTip() != deepHelp) {
        parts.deep->setToolTip(deepHelp);
    }
    for (QPushButton* button : {parts.check, parts.deep, parts.drill}) {
        setEnabledKeepingPlace(button, !next.busy, parts.page);
    }
}

void HealthView::drawExportMessage() {
    Parts& parts = *parts_;
    parts.exportMessage->setVisible(exportMessage_.has_value());
    if (exportMessage_ && parts.exportMessage->text() != *exportMessage_) {
        parts.exportMessage->setText(*exportMessage_);
    }
}

void HealthView::holdEntries() {
    // The entries of a change are read on the next turn, once the parts above are laid out and
    // painted, and shown on the turn after, so that the change never holds the window for more
    // than one of these. Meanwhile the list shows nothing, never another destination's
    // entries, and keeps its room, so that the reader's place in the page stays.
    Parts& parts = *parts_;
    parts.entriesRead.reset();
    if (!parts.entriesDue) {
        QWidget* body = parts.list->parentWidget();
        body->setMinimumHeight(body->height());
        parts.entries->setEntries({});
        parts.list->hide();
        parts.nothing->hide();
        parts.entriesDue = true;
    }
    buildTurn_->start();
}

void HealthView::drawEntries(const Drawn& next) {
    Parts& parts = *parts_;
    // The entries of the destination shown, read since the page last changed: never another
    // destination's, nor "Nothing has been checked" for one that has entries.
    const auto entries = *std::exchange(parts.entriesRead, std::nullopt);
    parts.entries->setEntries(entries);
    parts.list->setVisible(!entries.empty());
    parts.nothing->setVisible(entries.empty());
    parts.nothing->setText(nothingCheckedSentence(next.backedUpFromHere));
    if (parts.entriesDue) {
        parts.entriesDue = false;
        parts.list->parentWidget()->setMinimumHeight(0);
    }
}

void HealthView::showContent(QWidget* content) {
    content->setObjectName(QStringLiteral("proofContent"));
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
}

QWidget* HealthView::makePicker(const std::vector<Repository>& repositories) {
    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("destinationPicker"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    for (const Repository& destination : repositories) {
        // A button reads "&" as the mark of its shortcut letter; a name shows it as typed.
        auto* segment = new QPushButton(QString::fromStdString(destination.name)
                                            .replace(QLatin1Char('&'), QStringLiteral("&&")));
        segment->setObjectName(QString::fromStdString(destination.id.description()));
        segment->setCheckable(true);
        group->addButton(segment);
        connect(segment, &QPushButton::clicked, this, [this, id = destination.id] { select(id); });
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    markAsContainer(picker, QStringLiteral("Destination"));
    return picker;
}

void HealthView::makePage() {
    parts_ = std::make_unique<Parts>();
    Parts& parts = *parts_;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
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

    parts.column->addStretch(1);
    holderColumn->addWidget(page);
    showContent(scroll);
    buildTurn_->start();
}

void HealthView::makeActions() {
    Parts& parts = *parts_;
    auto* actions = new QWidget;
    auto* actionColumn = column(actions, 10);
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
    parts.exportMessage = new KitLabel(QString(), TextStyle::callout, {}, Foreground::secondary);
    parts.exportMessage->setObjectName(QStringLiteral("exportMessage"));
    parts.exportMessage->setWordWrap(true);
    listLayout->addWidget(parts.exportMessage);
    parts.nothing = new KitLabel(QString(), TextStyle::body, {}, Foreground::secondary);
    parts.nothing->setWordWrap(true);
    listLayout->addWidget(parts.nothing);
    parts.entries = new ProofEntriesModel;
    parts.list = new ProofEntriesList(parts.entries);
    listLayout->addWidget(parts.list);
    auto* checked = new QWidget;
    auto* checkedLayout = column(checked, 10);
    checkedLayout->addWidget(new SectionHeader(QStringLiteral("What has been checked")));
    auto* listCard = new Card(22, 14, list);
    listCard->setObjectName(QStringLiteral("checkedList"));
    checkedLayout->addWidget(listCard);
    parts.column->insertWidget(parts.column->count() - 1, checked);
    checked->show();
}

void HealthView::exportReport() {
    const AppModelState& state = model_.state();
    const auto repository = currentRepository(state.repositories, selected_);
    if (!repository) {
        return;
    }
    const auto found = state.assessments.find(repository->id);
    if (found == state.assessments.end()) {
        return;
    }
    // The dialog runs its own event loop, in which the model may refresh and this screen may be
    // replaced and deleted: what the report needs is taken now, and the file the user chose is
    // still written.
    const HealthAssessment assessment = found->second;
    AppModel& model = model_;
    const QPointer<HealthView> self = this;
    const auto file = dialogs_.chooseSaveFile(this, proofReportFileName(*repository),
                                              QStringLiteral("PDF document (*.pdf)"));
    if (!file) {
        return;
    }
    const auto context =
        proofReportContext(*repository, assessment, proofEntries(model.history(), repository->id),
                           model.clock()->now());
    const QString message = writeProofReport(context, QFile::encodeName(*file).toStdString());
    if (!self) {
        return;
    }
    exportMessage_ = message;
    draw();
}

} // namespace stowlark
