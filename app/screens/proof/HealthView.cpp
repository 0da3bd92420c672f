#include "app/screens/proof/HealthViewParts.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/proof/ProofContent.hpp"
#include "app/screens/proof/ProofEntriesList.hpp"
#include "app/screens/proof/ProofEntriesModel.hpp"
#include "core/system/Clock.hpp"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace stowlark {

namespace {

/// turnGap is a frame: a timer is due at its start plus its interval, and Qt runs the due timers
/// in that order. A turn ends before the layout and paint of the part just added, which take a
/// few milliseconds; a shorter gap would be due before the timers that fell due meanwhile (an
/// animation's, a progress report's), and the turns would follow one another without them.
constexpr std::chrono::milliseconds turnGap{16};

} // namespace

HealthView::HealthView(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs),
      work_(std::make_unique<BackgroundWork>(this)) {
    setWindowTitle(QStringLiteral("Proof"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageTitleBar(windowTitle()));
    std::vector<PartTurns::Part> parts(checkedPart + 1);
    parts[healthPart].show = [this](std::size_t) {
        placeHealth(*shownRepository());
        return true;
    };
    parts[timelinePart].show = [this](std::size_t) {
        placeTimeline(*shownRepository());
        return true;
    };
    parts[actionsPart].show = [this](std::size_t) {
        if (!parts_->check) {
            makeActions();
            drawActions(nullptr, *drawn_);
        }
        return true;
    };
    parts[checkedPart] = {[this] { return prepareEntries(); },
                          [this](std::size_t) {
                              showEntries();
                              return true;
                          }};
    turns_ = new PartTurns(std::move(parts), turnGap, this);
    // A part is made from the model as it is now, beside parts that show the same.
    connect(turns_, &PartTurns::turnStarting, this, [this] {
        if (parts_ && *drawn_ != Drawn::of(model_.state(), selected_, model_.clock()->now())) {
            draw();
        }
    });
    connect(turns_, &PartTurns::everyPartShown, this, [this] {
        // The entries still being read make the list due again once they are.
        if (pageComplete()) {
            emit pageDrawn();
        }
    });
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
            turns_->clear();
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
        parts.entriesReading = 0;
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

    if (parts.health &&
        (!before || before->shown != next->shown || before->assessment != next->assessment ||
         before->timeline != next->timeline)) {
        placeHealth(repository);
    }
    if (parts.check) {
        drawActions(before, *next);
    }
    if (parts.list) {
        drawExportMessage();
        if (!before || *before != *next) {
            holdEntries(before && before->shown == next->shown);
        }
    }
    drawn_ = std::move(next);
}

bool HealthView::pageComplete() const {
    return parts_ ? turns_->allShown() && parts_->entriesReading == 0
                  : qobject_cast<EmptyStateView*>(content_.data()) != nullptr;
}

bool HealthView::prepareEntries() {
    // The entries are read off the GUI thread and, the first time, the scroll bar they will
    // need is shown on a turn before the list, so that the turn that shows them is left its
    // layout and paint.
    Parts& parts = *parts_;
    if (!parts.entriesRead) {
        if (parts.entriesReading == 0) {
            readEntries();
        }
        return false;
    }
    if (std::exchange(parts.scrollBarDue, false)) {
        showScrollBar();
        return true;
    }
    return false;
}

void HealthView::readEntries() {
    // A destination's runs, checks and drills are three history queries and a sentence for
    // each entry: at 100,000 runs 7-10 ms, which a pick or a change would otherwise hold the
    // window for.
    const std::uint64_t reading = parts_->entriesReading = ++entriesReadings_;
    work_->run([history = model_.sharedHistory(), repository = shownRepository()->id](
                   std::stop_token) { return proofEntries(*history, repository); },
               [this, reading](std::vector<ProofReport::Entry> entries) {
                   if (!parts_ || parts_->entriesReading != reading) {
                       return;
                   }
                   parts_->entriesReading = 0;
                   parts_->entriesRead = std::move(entries);
                   parts_->scrollBarDue = !parts_->list && pageWillScroll();
                   turns_->setDue(checkedPart);
               });
}

void HealthView::showEntries() {
    Parts& parts = *parts_;
    if (!parts.entriesRead) {
        // Shown once they are read.
        return;
    }
    if (!parts.list) {
        makeChecked();
        drawExportMessage();
    }
    drawEntries(*drawn_);
    if (parts.scrollBarAhead) {
        // A turn later the list is laid out: the bar shows as the page needs, as it would have,
        // and goes if the page no longer scrolls (a pick on the way, a taller window).
        QTimer::singleShot(turnGap, this, [this] {
            if (parts_ && std::exchange(parts_->scrollBarAhead, false)) {
                parts_->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        });
    }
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

void HealthView::holdEntries(bool sameDestination) {
    // The entries of a change are read off the GUI thread, once the parts above are laid out
    // and painted, and shown on a turn after, so that the change never holds the window for
    // more than one of these. Meanwhile the list shows nothing, never another destination's
    // entries, and keeps its room, so that the reader's place in the page stays; only a list
    // the keyboard is in keeps the entries of its own destination until the new ones come,
    // since hiding it would send the focus elsewhere.
    Parts& parts = *parts_;
    parts.entriesRead.reset();
    const bool keepsReader = sameDestination && parts.list->isVisible() && parts.list->hasFocus();
    if (!parts.entriesDue && !keepsReader) {
        QWidget* body = parts.list->parentWidget();
        body->setMinimumHeight(body->height());
        parts.entries->setEntries({});
        parts.list->hide();
        parts.nothing->hide();
        parts.entriesDue = true;
    }
    turns_->setDue(checkedPart);
}

void HealthView::drawEntries(const Drawn& next) {
    Parts& parts = *parts_;
    // The entries of the destination shown, read since the page last changed: never another
    // destination's, nor "Nothing has been checked" for one that has entries.
    // Rows that have not changed are kept (setEntries), and the reader's place in the list
    // with them.
    parts.entries->setEntries(*std::exchange(parts.entriesRead, std::nullopt));
    const bool none = parts.entries->rowCount() == 0;
    parts.list->setVisible(!none);
    parts.nothing->setVisible(none);
    parts.nothing->setText(next.nothingChecked);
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
