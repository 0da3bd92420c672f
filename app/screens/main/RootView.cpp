#include "app/screens/main/RootView.hpp"
#include "app/screens/onboarding/ExistingBackupSheet.hpp"
#include "app/screens/onboarding/OnboardingView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SectionAccessibility.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/main/SidebarList.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingView.hpp"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

namespace stowlark {

namespace {

constexpr int sidebarMinimumWidth = 190;
constexpr int sidebarIdealWidth = 210;
constexpr int sidebarMaximumWidth = 260;
constexpr QSize screenMinimumSize(560, 420);
constexpr QSize onboardingSize(780, 700);

/// OnboardingSheet stays open while its flow works: closing it then would delete the flow, wait
/// here for the destination's creation and drop its result, so no first backup would follow.
class OnboardingSheet : public QDialog {
public:
    using QDialog::QDialog;

    /// reject is Escape, and the title bar's close through QDialog::closeEvent.
    void reject() override {
        const auto* view = findChild<OnboardingView*>();
        if (view && view->flow().isWorking()) {
            return;
        }
        QDialog::reject();
    }
};

} // namespace

/// DetailColumn holds one screen on the page background, adding nothing of its own.
class DetailColumn : public QWidget {
public:
    explicit DetailColumn(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("detail"));
        tellAsSection(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void show(QWidget* screen) {
        screen->setMinimumSize(screenMinimumSize);
        layout()->addWidget(screen);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
    }
};

RootView::RootView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The root and the detail column are ancestors of every control a screen reader tells.
    tellAsSection(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    layout->addWidget(split_);

    sidebar_ = new SidebarList(split_);
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);
    detail_ = new DetailColumn(split_);
    split_->addWidget(sidebar_);
    split_->addWidget(detail_);
    split_->setStretchFactor(1, 1);
    split_->setSizes({sidebarIdealWidth, screenMinimumSize.width()});

    announcer_ = new LiveAnnouncer(this);
    announced_ = model_.state().activity;

    sidebar_->highlight(selection_.selected());
    showScreen();
    connect(sidebar_, &SidebarList::chosen, this, &RootView::select);
    connect(&model_, &AppModel::stateChanged, this, &RootView::showModelState);
    showModelState();
}

RootView::~RootView() {
    // The sheet's own teardown must not write into the model while the window goes away.
    if (sheet_) {
        sheet_->disconnect(this);
    }
}

void RootView::select(std::optional<Tab> tab) {
    const Tab before = selection_.shown();
    if (!selection_.select(tab)) {
        return;
    }
    sidebar_->highlight(selection_.selected());
    // Clearing the selection while the dashboard is shown keeps the dashboard as it is.
    if (selection_.shown() != before || !screen_) {
        showScreen();
    }
    model_.refresh();
}

SectionBinding RootView::sectionBinding() {
    QPointer<RootView> view(this);
    return SectionBinding{
        .get = [view] { return view ? view->selection_.shown() : Tab::dashboard; },
        .set =
            [view](Tab tab) {
                if (view) {
                    view->select(tab);
                }
            },
        .startSetup =
            [view] {
                if (view) {
                    view->startSetup();
                }
            },
    };
}

void RootView::showModelState() {
    // Sentences of one change are told as one, so that none cuts another short.
    QStringList sentences;
    for (const QString& sentence : runAnnouncements(announced_, model_.state())) {
        sentences.append(sentence);
    }
    for (const QString& sentence :
         notStartedAnnouncements(toldOutcomes_, announced_, model_.state())) {
        sentences.append(sentence);
    }
    announcer_->announce(sentences.join(QLatin1Char(' ')));
    announced_ = model_.state().activity;
    toldOutcomes_ = model_.state().lastOutcome;
    sidebar_->setRows(sidebarRows(model_.state().assessments));
    showReadHistory();
    presentOnboarding(model_.state().needsOnboarding);
}

void RootView::showReadHistory() {
    // A window shows its frame and the placeholder before the section made from the history:
    // a history read before the window's first paint would otherwise be made into the section
    // first, and the window would stay blank all the while on a busy machine. A window not
    // shown (a start in the tray) paints nothing to wait for.
    if (waitingForHistory_ && model_.state().historyRead &&
        (placeholderPainted_ || !window()->isVisible())) {
        showScreen();
    }
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && waitingForHistory_ && !placeholderPainted_ &&
        watched == screen_) {
        placeholderPainted_ = true;
        // Once this paint is done and shown.
        QMetaObject::invokeMethod(this, &RootView::showReadHistory, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void RootView::showScreen() {
    // The screen that was shown is discarded with its state; a section entered again starts
    // from its initial state. It goes once control is back in the event loop, since the
    // section may have been switched from one of its own controls.
    const bool first = !screen_;
    if (screen_) {
        screen_->hide();
        detail_->layout()->removeWidget(screen_);
        screen_->deleteLater();
    }
    const Tab tab = selection_.shown();
    // The first screen of a window already shown stands in for the section also when the
    // history is read by then, so that the window paints it first.
    waitingForHistory_ = sectionWaitsForHistory(tab) &&
                         (!model_.state().historyRead || (first && window()->isVisible()));
    screen_ = waitingForHistory_ ? makeHistoryReadingScreen(tab)
                                 : makeSectionScreen(tab, model_, sectionBinding());
    placeholderPainted_ = false;
    if (waitingForHistory_) {
        screen_->installEventFilter(this);
    }
    detail_->show(screen_);
    sidebar_->setAccessibleDescription(currentSectionDescription(selection_.shown()));
}

void RootView::startSetup() {
    onboardingClosed_ = false;
    model_.setNeedsOnboarding(true);
    presentOnboarding(true);
}

void RootView::presentOnboarding(bool needed) {
    if (!needed) {
        onboardingClosed_ = false;
        if (QPointer<QDialog> sheet = sheet_) {
            sheet_ = nullptr;
            sheet->close();
        }
        return;
    }
    if (sheet_ || onboardingClosed_) {
        return;
    }
    auto* sheet = new OnboardingSheet(this);
    sheet->setObjectName(QStringLiteral("onboardingSheet"));
    // The window's title is the name a screen reader announces it by.
    sheet->setWindowTitle(QStringLiteral("Set up Stowlark"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    fitSheetToScreen(sheet, onboardingSize, this);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = makeOnboardingView(model_);
    layout->addWidget(view);
    // A backup made on another computer replaces the steps of a new one: its sheet takes over,
    // and Restore shows what the backup holds once it is connected. The setup waits beneath,
    // hidden: connecting ends it, and Cancel (or Escape) returns to it, with the keyboard on the
    // button that led away.
    connect(view, &OnboardingView::restoreFromExistingBackupRequested, this, [this, sheet] {
        const QPointer<QWidget> opener = sheet->focusWidget();
        sheet->hide();
        auto* existing =
            presentExistingBackupSheet(this, model_, [this] { select(Tab::snapshots); });
        connect(existing, &QDialog::rejected, this,
                [this, sheet = QPointer<QDialog>(sheet), opener] {
                    if (!sheet || sheet != sheet_) {
                        return;
                    }
                    sheet->show();
                    sheet->activateWindow();
                    if (opener) {
                        opener->setFocus(Qt::OtherFocusReason);
                    }
                });
    });
    // A sheet that goes away by itself (Escape, the title bar) before a destination exists
    // leaves the onboarding unfinished: the model still needs it, so the next start shows it
    // again, but it is not forced back over the window in this run. Once the flow has created a
    // destination there is nothing left to onboard, and scheduled backups must not wait for a
    // "Done" that will not come.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ != sheet) {
            return;
        }
        sheet_ = nullptr;
        onboardingClosed_ = true;
        model_.refresh();
        if (!model_.state().repositories.empty()) {
            model_.setNeedsOnboarding(false);
        }
    });
    // However it closes, the keyboard goes back to the window the sheet sat on, also where no
    // window manager hands it back.
    connect(sheet, &QDialog::finished, this, [this] { activateWindow(); });
    sheet_ = sheet;
    sheet->open();
}

} // namespace stowlark
