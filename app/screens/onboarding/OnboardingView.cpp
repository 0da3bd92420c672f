#include "app/screens/onboarding/OnboardingView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/FirstFocus.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/onboarding/DestinationPanel.hpp"
#include "app/screens/onboarding/FullDiskAccessStepPanel.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingTexts.hpp"
#include "app/screens/onboarding/OnboardingWelcome.hpp"
#include "app/screens/onboarding/ProgressDots.hpp"
#include "app/screens/onboarding/SourcesPanel.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace stowlark {

namespace {

const AdaptiveColor& systemRed() {
    // A deeper red in the light appearance, so that the error reads at 4.5:1 on the page.
    static const AdaptiveColor red{QColor(0xc7, 0x29, 0x29), QColor(0xff, 0x45, 0x3a)};
    return red;
}

} // namespace

OnboardingView::OnboardingView(AppModel& model, std::shared_ptr<OnboardingCoordinator> coordinator,
                               FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs),
      flow_(new OnboardingFlow(model, std::move(coordinator), this)) {
    setObjectName(QStringLiteral("onboarding"));
    pages_ = new QStackedLayout(this);
    welcome_ = new OnboardingWelcome([this] { flow_->getStarted(); },
                                     [this] { emit restoreFromExistingBackupRequested(); });
    pages_->addWidget(welcome_);
    pages_->addWidget(makeSteps());
    connect(flow_, &OnboardingFlow::stepChanged, this, &OnboardingView::showStep);
    connect(flow_, &OnboardingFlow::changed, this, &OnboardingView::showState);
    connect(&model, &AppModel::stateChanged, this, &OnboardingView::showHeader);
    showStep();
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::makeSteps() {
    auto* steps = new QWidget;
    steps->setObjectName(QStringLiteral("onboardingSteps"));
    auto* layout = new QVBoxLayout(steps);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(22);

    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("onboardingHeader"));
    auto* header = new QVBoxLayout(header_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    dots_ = new ProgressDots(0, OnboardingTexts::stepCount);
    header->addWidget(dots_);
    title_ = new KitLabel({}, TextStyle::title, QFont::DemiBold);
    title_->setWordWrap(true);
    header->addWidget(title_);
    explanation_ = new KitLabel({}, TextStyle::title3, {}, Foreground::secondary);
    explanation_->setWordWrap(true);
    header->addWidget(explanation_);
    layout->addWidget(header_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("onboardingPanelScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside are the stops; the area scrolls to the one that takes focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    // On a small or scaled screen the panel scrolls: the field typed into comes into view.
    connect(qApp, &QApplication::focusChanged, scroll_, [this](QWidget*, QWidget* now) {
        if (now != nullptr && scroll_->widget() != nullptr &&
            scroll_->widget()->isAncestorOf(now)) {
            scroll_->ensureWidgetVisible(now);
        }
    });
    layout->addWidget(scroll_, 1);
    layout->addWidget(new Divider);

    auto* footer = new QHBoxLayout;
    error_ = new KitLabel({}, TextStyle::body, {}, systemRed());
    error_->setObjectName(QStringLiteral("onboardingError"));
    error_->setWordWrap(true);
    footer->addWidget(error_, 1);
    footer->addStretch();
    busy_ = new BusyIndicator;
    // While the step's work disables the button, or its controls are still being made, the
    // indicator keeps the keyboard: a screen reader hears what is under way, and the focus
    // stays on no disabled button it would name.
    markAsOneElement(busy_, QStringLiteral("Working…"));
    markAsFocusHolder(busy_);
    busy_->hide();
    footer->addWidget(busy_);
    primary_ = new QPushButton;
    primary_->setObjectName(QStringLiteral("onboarding.continue"));
    makeDefaultInDialog(primary_);
    connect(primary_, &QPushButton::clicked, flow_, &OnboardingFlow::advance);
    footer->addWidget(primary_);
    layout->addLayout(footer);
    announcer_ = new LiveAnnouncer(steps);
    return steps;
}

QWidget* OnboardingView::makePanel() {
    using Step = OnboardingCoordinator::Step;
    recoveryPanel_ = nullptr;
    switch (flow_->step()) {
    case Step::chooseWhatToBackUp:
        return new SourcesPanel(*flow_, dialogs_);
    case Step::chooseWhere:
        return new DestinationPanel(*flow_, dialogs_);
    case Step::saveRecoverySheet: {
        recoveryPanel_ = new RecoverySheetPanel(RecoverySheetPanel::Variant::onboarding, dialogs_);
        connect(recoveryPanel_, &RecoverySheetPanel::confirmationChanged, this, [this] {
            flow_->setSheetSaved(recoveryPanel_->isSheetSaved());
            flow_->setTypedConfirmation(
                QString::fromStdString(recoveryPanel_->typedConfirmation()));
        });
        connect(recoveryPanel_, &RecoverySheetPanel::failed, flow_, &OnboardingFlow::showFailure);
        connect(recoveryPanel_, &RecoverySheetPanel::savedTo, this,
                [this] { flow_->setSavedSheetFiles(recoveryPanel_->savedFiles()); });
        return recoveryPanel_;
    }
    case Step::grantFullDiskAccess:
    case Step::done:
        return new FullDiskAccessStepPanel(*flow_);
    }
    return new QWidget;
}

void OnboardingView::showStep() {
    // Return presses the one primary button in view: each holds the role while it is shown.
    pages_->setCurrentIndex(flow_->showsWelcome() ? 0 : 1);

    const auto step = flow_->step();
    dots_->setCurrent(static_cast<int>(step));
    showHeader();

    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 4, 0, 4);
    panel_ = makePanel();
    column->addWidget(panel_);
    column->addStretch(1);
    // A step that opens working holds the keyboard on the indicator: the old step, hidden
    // with the focus, would hand it to the next stop.
    if (flow_->isWorking() && scroll_->widget() &&
        scroll_->widget()->isAncestorOf(window()->focusWidget())) {
        busy_->show();
        busy_->setFocus(Qt::OtherFocusReason);
    }
    // The old panel goes with its container once control is back in the event loop, since
    // Return in one of its own fields may have moved the step.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(container);
    // The scroll area fills what it holds with the window colour; the page shows through.
    container->setAutoFillBackground(false);
    firstFocusPending_ = false;
    headerPending_ = false;
    showState();
    if (!flow_->showsWelcome()) {
        // A new step starts at its first control, not on the button that led to it. One whose
        // controls its work is still making (the recovery sheet) starts there once they show,
        // the indicator holding the keyboard meanwhile.
        firstFocusPending_ = firstControl(container) == nullptr;
        headerPending_ = true;
        if (firstFocusPending_ && flow_->isWorking()) {
            if (window()->focusWidget() != busy_) {
                busy_->setFocus(Qt::OtherFocusReason);
            }
        } else {
            focusFirstControl(container, primary_);
            tellHeader();
        }
    }
}

void OnboardingView::tellHeader() {
    // The focus lands on a control inside the step, so the heading above it would go unheard:
    // it is told after the focus moved, lest the control's own words cut it off, and never
    // while the focus is elsewhere.
    headerPending_ = false;
    announcer_->announce(
        OnboardingTexts::headerLabel(flow_->step(), flow_->model().state().fullDiskAccess));
}

void OnboardingView::showHeader() {
    const auto step = flow_->step();
    const auto access = flow_->model().state().fullDiskAccess;
    title_->setText(OnboardingTexts::title(step, access));
    explanation_->setText(OnboardingTexts::explanation(step));
    markAsHeading(header_, OnboardingTexts::headerLabel(step, access));
}

void OnboardingView::showState() {
    if (recoveryPanel_) {
        recoveryPanel_->setSheet(flow_->sheet());
    }
    const auto& error = flow_->errorMessage();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    const bool working = flow_->isWorking();
    // Shown before the button is disabled, to take its focus; hidden only once the focus has
    // gone on.
    if (working) {
        busy_->show();
    }
    primary_->setText(flow_->primaryButtonTitle());
    setEnabledKeepingPlace(primary_, flow_->isContinueEnabled(), this);
    if (firstFocusPending_ && panel_ && firstControl(panel_)) {
        firstFocusPending_ = false;
        focusFirstControl(panel_);
        if (headerPending_) {
            tellHeader();
        }
    }
    if (!working) {
        // The work ended without the controls it held the keyboard for (a sheet that could not
        // be made): the step's first control or its button takes it.
        if (window()->focusWidget() == busy_) {
            focusFirstControl(panel_, primary_);
        }
        busy_->hide();
        if (headerPending_ && !flow_->showsWelcome()) {
            tellHeader();
        }
    }
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::pageBackground().resolved(palette()));
}

} // namespace stowlark
