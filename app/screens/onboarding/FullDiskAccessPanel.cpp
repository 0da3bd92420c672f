#include "app/screens/onboarding/FullDiskAccessPanel.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "setup/destinations/FullDiskAccess.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

FullDiskAccessPanel::FullDiskAccessPanel(AppModel& model, std::filesystem::path home,
                                         QWidget* parent)
    : QWidget(parent), model_(model), home_(std::move(home)) {
    setObjectName(QStringLiteral("fullDiskAccessPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    checkAgain_ = new QPushButton(QStringLiteral("Check again"));
    checkAgain_->setObjectName(QStringLiteral("checkAgain"));
    checkAgain_->setAutoDefault(false);
    connect(checkAgain_, &QPushButton::clicked, this, [this] { model_.refresh(); });
    const QString instructions =
        QString::fromStdString(FullDiskAccess::manualInstructions(model_.sandbox()));
    callout_ = new CalloutBox(QStringLiteral("lock.shield"), {}, instructions, {checkAgain_});
    layout->addWidget(callout_);
    connect(&model_, &AppModel::stateChanged, this, &FullDiskAccessPanel::reload);
    reload();
}

void FullDiskAccessPanel::reload() {
    const QString title = QString::fromStdString(FullDiskAccess::consequenceExplanation(
        FullDiskAccess::unreadableUserData(home_, model_.state().fullDiskAccess)));
    callout_->titleLabel()->setText(title);
    callout_->setAccessibleName(title);
}

} // namespace stowlark
