#include "app/screens/restore/SnapshotsView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/SectionAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/FileList.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"

#include <QEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace stowlark {

namespace {

/// oneLine is a text of data shown on one line: its line breaks read as spaces.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

SnapshotsView::SnapshotsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), browser_(new BrowserModel(this)),
      rows_(new BrowsedItemsModel(this)) {
    setObjectName(QStringLiteral("snapshots"));
    setWindowTitle(QStringLiteral("Restore"));
    // The screen and its content are ancestors of the file list, read through at every row.
    tellAsSection(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageTitleBar(windowTitle()));
    // The stacks are layouts, not widgets: each widget between the list and the window is
    // one more ancestor a screen reader reads through at every row it tells.
    forms_ = new QStackedLayout;
    column->addLayout(forms_, 1);
    emptyState_ = new EmptyStateView(QStringLiteral("clock.arrow.circlepath"),
                                     QStringLiteral("Nothing to restore yet"),
                                     QStringLiteral("Once a backup has run, every version of "
                                                    "your files is here."));
    emptyState_->setObjectName(QStringLiteral("snapshots.empty"));
    forms_->addWidget(emptyState_);
    content_ = makeContent();
    forms_->addWidget(content_);
    rows_->setAppearance(palette(), font());
    connect(browser_, &BrowserModel::changed, this, &SnapshotsView::showBrowserState);
    connect(&model_, &AppModel::stateChanged, this, [this] {
        showModelState(true);
        followBackups();
    });
    connect(&model_, &AppModel::refreshRequested, this,
            [this] { browser_->reloadSnapshots(model_); });
    backingUp_ = model_.state().runningRepositories;
    showModelState(false);
    showBrowserState();
    // Opening the section is the user's own request.
    load(BrowserModel::Asker::user);
}

SnapshotsView::~SnapshotsView() {
    browser_->outliveScreen(model_);
}

void SnapshotsView::load(BrowserModel::Asker asker) {
    browser_->loadSnapshots(model_, asker);
}

void SnapshotsView::showModelState(bool loadOnSwitch) {
    QWidget* form = model_.state().repositories.empty() ? emptyState_ : content_;
    const bool switched = forms_->currentWidget() != form;
    forms_->setCurrentWidget(form);
    showDestinations();
    // A destination that appeared by itself is only looked at.
    if (switched && loadOnSwitch) {
        load(BrowserModel::Asker::refresh);
    }
}

void SnapshotsView::followBackups() {
    const auto& running = model_.state().runningRepositories;
    const auto shown = browser_->selectedRepository(model_);
    const bool ended = shown && backingUp_.contains(shown->id) && !running.contains(shown->id);
    backingUp_ = running;
    // A backup into the destination shown has ended and may have added a version.
    if (ended) {
        browser_->reloadSnapshots(model_);
    }
}

void SnapshotsView::showBrowserState() {
    if (rows_->sharedItems() != browser_->sharedItems()) {
        arrivalPending_ = true;
    }
    showDestinations();
    showVersions();
    showItems();
    showBody();
    // Before the footer hides Back at the top level: the focus goes from Back straight to the
    // list, never through whatever follows Back in the window (the sidebar). A listing whose
    // rows are still coming is followed once they are in: the row a step back left may be
    // among the last, and a screen reader told of a row now would lose it at the next slice.
    if (arrivalPending_ && rows_->showsAllRows()) {
        arrivalPending_ = false;
        showArrival();
    }
    showFooter();
    tellConfirmedVersion();
}

void SnapshotsView::showBody() {
    switch (snapshotsBody(browser_->isLoading(), !browser_->items().empty(),
                          browser_->errorMessage().has_value())) {
    case SnapshotsBody::progress:
        body_->setCurrentWidget(progress_);
        return;
    case SnapshotsBody::list:
        body_->setCurrentWidget(list_);
        return;
    case SnapshotsBody::error:
        break;
    }
    const auto message = QString::fromStdString(*browser_->errorMessage());
    if (!errorView_ || message != errorShown_) {
        delete errorView_;
        errorView_ = new EmptyStateView(QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("Could not read the backup"), message);
        errorView_->setObjectName(QStringLiteral("snapshots.error"));
        errorShown_ = message;
        body_->addWidget(errorView_);
    }
    body_->setCurrentWidget(errorView_);
}

void SnapshotsView::showFooter() {
    const auto trail = trailText(browser_->breadcrumbs(), browser_->searchWasTruncated());
    backButton_->setVisible(trail.has_value());
    trailLabel_->setVisible(trail.has_value());
    trailLabel_->setText(trail ? oneLine(*trail) : QString());
    const auto status = footerStatus(browser_->isRestoring(), browser_->restoreStatus());
    statusLabel_->setVisible(status.has_value());
    statusLabel_->setText(status.value_or(QString()));
    // How a restore ended is told once, as it ends, wherever the focus is.
    if (wasRestoring_ && !browser_->isRestoring() && status) {
        announcer_->announce(*status);
    }
    wasRestoring_ = browser_->isRestoring();
    setEnabledKeepingPlace(restoreButton_,
                           canRestore(browser_->items(), browser_->selection(),
                                      browser_->shownFolder(), browser_->isRestoring(),
                                      browser_->showsChosenVersion()),
                           this);
}

void SnapshotsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        rows_->setAppearance(palette(), font());
        fitSizeColumn();
        backButton_->setIcon(
            symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    }
}

} // namespace stowlark
