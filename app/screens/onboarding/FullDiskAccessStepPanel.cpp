/*
 * Shows the last onboarding step: a status area above a fixed note that the first backup is
 * already running. The status area holds either a green confirmation row or a FullDiskAccessPanel,
 * chosen from the model's access status. showStatus runs on each stateChanged but rebuilds the
 * area only when that choice changes, so the panel is not recreated on every refresh.
 */
#include "app/screens/onboarding/FullDiskAccessStepPanel.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/onboarding/FullDiskAccessPanel.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

namespace {

/// confirmationGreen is the system green, darkened on the light page and lightened on the
/// dark one as far as text needs to read on it.
const AdaptiveColor& confirmationGreen() {
    // Static, so the contrast adjustment runs once for the program's lifetime rather than once per
    // label.
    static const AdaptiveColor green{
        Contrast::readableText(QColor(0x34, 0xc7, 0x59), Palette::pageBackground().light),
        Contrast::readableText(QColor(0x30, 0xd1, 0x58), Palette::pageBackground().dark)};
    return green;
}

QWidget* grantedLabel() {
    const QString text = QStringLiteral("Access to your files is granted. Everything can be read.");
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("fullDiskAccessGranted"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"),
                                     pixelSize(TextStyle::body), confirmationGreen()));
    layout->addWidget(new KitLabel(text, TextStyle::body, {}, confirmationGreen()), 1);
    // The icon and the sentence are announced as a single element, named by the sentence.
    markAsOneElement(row, text);
    return row;
}

} // namespace

FullDiskAccessStepPanel::FullDiskAccessStepPanel(OnboardingFlow& flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    setObjectName(QStringLiteral("fullDiskAccessStepPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    status_ = new QVBoxLayout;
    layout->addLayout(status_);
    auto* note = new KitLabel(
        QStringLiteral("Your first backup has already started. It keeps going while you do this, "
                       "and anything that could not be read is picked up on the next run."),
        TextStyle::callout, {}, Foreground::secondary);
    note->setWordWrap(true);
    layout->addWidget(note);
    connect(&flow_.model(), &AppModel::stateChanged, this, &FullDiskAccessStepPanel::showStatus);
    // Called once so the status area is filled before any state change arrives.
    showStatus();
}

void FullDiskAccessStepPanel::showStatus() {
    const bool granted = flow_.model().state().fullDiskAccess == FullDiskAccess::Status::granted;
    // An empty status area means this is the first call, which must fill it. After that, an
    // unchanged status keeps the current widget.
    if (status_->count() > 0 && granted == showsGranted_) {
        return;
    }
    // "Check again" inside the panel being replaced is what calls here, so the panel goes
    // once that click has returned.
    while (QLayoutItem* item = status_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Hiding and unparenting take the widget off screen at once, while deleteLater leaves
            // its destruction to the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    showsGranted_ = granted;
    status_->addWidget(granted
                           ? grantedLabel()
                           : new FullDiskAccessPanel(flow_.model(), flow_.home(),
                                                     // The footer's button holds Return.
                                                     FullDiskAccessPanel::ReturnKey::leftAlone));
}

} // namespace stowlark
