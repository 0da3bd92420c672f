/*
 * Edits the onboarding flow's destination name and folder and shows the flow's verdict on that
 * folder. Typed edits go to the flow at once; the folder chooser hands its folder to the flow and
 * copies the name and path the flow then holds back into both fields. Each change the flow reports
 * rebuilds the verdict box when its title or detail differs and gives the live announcer the
 * spoken form.
 */
#include "app/screens/onboarding/DestinationPanel.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/recovery/DestinationCallout.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

DestinationPanel::DestinationPanel(OnboardingFlow& flow, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), flow_(flow), dialogs_(dialogs) {
    setObjectName(QStringLiteral("destinationPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Both fields start from the flow, so a step shown again shows what was entered before.
    name_ = new QLineEdit(QString::fromStdString(flow.destinationName()));
    name_->setObjectName(QStringLiteral("destinationName"));
    name_->setPlaceholderText(QStringLiteral("Name this destination"));
    name_->setAccessibleName(QStringLiteral("Destination name"));
    // textEdited fires only for the user's typing, so the setText calls in chooseDestination do
    // not feed the same text back into the flow.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { flow_.setDestinationName(text.toStdString()); });
    layout->addWidget(name_);

    auto* row = new QHBoxLayout;
    path_ = new QLineEdit(QString::fromStdString(flow.destinationPath()));
    path_->setObjectName(QStringLiteral("destinationPath"));
    path_->setPlaceholderText(QStringLiteral("Folder or disk"));
    path_->setAccessibleName(QStringLiteral("Destination folder"));
    connect(path_, &QLineEdit::textEdited, this,
            [this](const QString& text) { flow_.setDestinationPath(text.toStdString()); });
    row->addWidget(path_, 1);
    choose_ = new QPushButton(QStringLiteral("Choose…"));
    choose_->setObjectName(QStringLiteral("chooseDestination"));
    // Kept from becoming the sheet's default button, so Return pressed while it has focus is not
    // taken as a click on it.
    choose_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, &DestinationPanel::chooseDestination);
    row->addWidget(choose_);
    layout->addLayout(row);

    auto* advice = new KitLabel(
        QStringLiteral("An external disk is the simplest place to start. You can add cloud "
                       "storage as a second destination afterwards — two is meaningfully safer "
                       "than one."),
        TextStyle::callout, {}, Foreground::secondary);
    advice->setWordWrap(true);
    layout->addWidget(advice);

    verdict_ = new QVBoxLayout;
    layout->addLayout(verdict_);
    connect(&flow_, &OnboardingFlow::changed, this, &DestinationPanel::showVerdict);
    showVerdict();
    // The notice the step opens with is read with the step; one that a change brings is told.
    announcer_ = new LiveAnnouncer(this);
}

void DestinationPanel::chooseDestination() {
    // The dialog runs its own event loop, in which the sheet may close and delete this panel
    // with the flow it edits.
    const QPointer<DestinationPanel> self = this;
    const QStringList chosen = dialogs_.chooseFolders(
        window(), {.message = QStringLiteral("Choose where the backup should be kept"),
                   .prompt = {},
                   .multiple = false,
                   .canCreateFolders = true});
    if (!self || chosen.isEmpty()) {
        return;
    }
    // The flow may change the name as well as the path, so both fields are refilled from the flow
    // rather than from the chosen folder.
    flow_.chooseDestination(chosen.front().toStdString());
    name_->setText(QString::fromStdString(flow_.destinationName()));
    path_->setText(QString::fromStdString(flow_.destinationPath()));
}

void DestinationPanel::showVerdict() {
    const auto shown = destinationCallout(flow_.destinationJudgement(), flow_.home());
    if (announcer_ != nullptr) {
        // Once the folder is taken, a verdict on it is no longer news.
        announcer_->announceSettled(shown && !flow_.isWorking()
                                        ? QString::fromStdString(spokenCallout(*shown))
                                        : QString());
    }
    // A box whose title and detail already match is kept rather than rebuilt on each change the
    // flow reports.
    if (callout_ && shown &&
        callout_->titleLabel()->text() == QString::fromStdString(shown->title) &&
        callout_->detailLabel()->text() == QString::fromStdString(shown->detail)) {
        return;
    }
    // Deleting a null callout does nothing; deleting an old one also takes it out of the verdict
    // layout before any new box is added.
    delete callout_;
    callout_ = nullptr;
    if (shown) {
        callout_ = new CalloutBox(QString::fromStdString(shown->symbol),
                                  QString::fromStdString(shown->title),
                                  QString::fromStdString(shown->detail));
        callout_->setObjectName(QStringLiteral("destinationVerdict"));
        verdict_->addWidget(callout_);
    }
}

} // namespace stowlark
