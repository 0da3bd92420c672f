/*
 * Builds a callout that says what a backup would miss without full disk access and gives the
 * by-hand steps for the current sandbox. It can offer a button that launches the permissions
 * program, and it always offers a Check again button. Check again asks the model to refresh. The
 * model's stateChanged signal then calls reload, which works out the callout's title again from
 * the home folder and the current access status.
 */
#include "app/screens/onboarding/FullDiskAccessPanel.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "platform/sandbox/PermissionsManager.hpp"
#include "setup/destinations/FullDiskAccess.hpp"

#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {

/// permissionsButton opens the permissions program; whether it started is not looked at,
/// since the steps by hand stay on screen either way.
QPushButton* permissionsButton(const PermissionsManager::Opener& opener) {
    auto* button = new QPushButton(QString::fromStdString(opener.title));
    button->setObjectName(QStringLiteral("openSystemSettings"));
    QStringList arguments;
    for (const auto& argument : opener.arguments) {
        arguments << QString::fromStdString(argument);
    }
    // The lambda holds its own copies of the program and arguments, so the opener is not needed
    // once the button exists. startDetached does not wait for the program.
    QObject::connect(button, &QPushButton::clicked, button,
                     [program = QString::fromStdString(opener.program), arguments] {
                         QProcess::startDetached(program, arguments);
                     });
    return button;
}

} // namespace

FullDiskAccessPanel::FullDiskAccessPanel(AppModel& model, std::filesystem::path home,
                                         ReturnKey returnKey, QWidget* parent)
    : QWidget(parent), model_(model), home_(std::move(home)) {
    setObjectName(QStringLiteral("fullDiskAccessPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> actions;
    // The settings button is made only when a permissions program is found for this sandbox;
    // otherwise openSettings_ stays null.
    if (const auto opener = PermissionsManager::find(model_.sandbox())) {
        openSettings_ = permissionsButton(*opener);
        actions << openSettings_;
        if (returnKey == ReturnKey::opensSettings) {
            makeDefaultInWindow(openSettings_);
        } else {
            // Without auto-default, the button does not take Return when it has focus, so Return
            // stays with the window's other default button.
            openSettings_->setAutoDefault(false);
        }
    }
    checkAgain_ = new QPushButton(QStringLiteral("Check again"));
    checkAgain_->setObjectName(QStringLiteral("checkAgain"));
    checkAgain_->setAutoDefault(false);
    connect(checkAgain_, &QPushButton::clicked, this, [this] { model_.refresh(); });
    const QString instructions =
        QString::fromStdString(FullDiskAccess::manualInstructions(model_.sandbox()));
    actions << checkAgain_;
    callout_ = new CalloutBox(QStringLiteral("lock.shield"), {}, instructions, actions);
    layout->addWidget(callout_);
    connect(&model_, &AppModel::stateChanged, this, &FullDiskAccessPanel::reload);
    // Called once here so the title is set before the first state change arrives.
    reload();
}

void FullDiskAccessPanel::reload() {
    const QString title = QString::fromStdString(FullDiskAccess::consequenceExplanation(
        FullDiskAccess::unreadableUserData(home_, model_.state().fullDiskAccess)));
    callout_->titleLabel()->setText(title);
    callout_->setAccessibleName(title);
}

} // namespace stowlark
