#include "app/screens/destinations/DestinationDetail.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/destinations/LockRemovalTexts.hpp"
#include "app/screens/destinations/PasswordRepairSheet.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/FindingRow.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/HealthBadge.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/recovery/ExistingBackupTexts.hpp"
#include "core/system/Clock.hpp"
#include "orchestration/backup/BackupEngine.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace stowlark {

DestinationDetail::DestinationDetail(AppModel& model, const Repository& repository,
                                     std::function<void()> onRemove,
                                     std::function<void()> onRemoveLock, QWidget* parent)
    : QWidget(parent) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    update(model, repository, std::move(onRemove), std::move(onRemoveLock));
}

void DestinationDetail::update(AppModel& model, const Repository& repository,
                               std::function<void()> onRemove, std::function<void()> onRemoveLock) {
    // The card itself stays: a screen reader reads a group whole each time the focus enters
    // it anew, so only its insides are drawn again, and the keyboard keeps its control there.
    const FocusPlace place(this);
    QWidget* previous = std::exchange(body_, new QWidget);
    const auto& state = model.state();
    content_ = destinationDetailContent(state, repository, model.clock()->now());

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(new HealthBadge(content_.badgeState, true));
    status->addStretch(1);
    auto* kind = new KitLabel(content_.kindName, TextStyle::caption, {}, Foreground::secondary);
    kind->setObjectName(QStringLiteral("destinationKind"));
    status->addWidget(kind);
    column->addLayout(status);

    auto* name = new KitLabel(content_.name, TextStyle::title3, QFont::DemiBold);
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);

    auto* location = new KitLabel(content_.location, TextStyle::caption, {}, Foreground::secondary);
    location->setObjectName(QStringLiteral("destinationLocation"));
    location->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(location->font().pixelSize());
    location->setFont(mono);
    location->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(location);

    if (content_.headline) {
        auto* headline = new KitLabel(*content_.headline, TextStyle::body);
        headline->setObjectName(QStringLiteral("destinationHeadline"));
        headline->setWordWrap(true);
        column->addWidget(headline);
    }
    for (const auto& finding : content_.findings) {
        column->addWidget(new FindingRow(finding));
    }
    if (content_.skippedFiles) {
        auto* skipped =
            new KitLabel(*content_.skippedFiles, TextStyle::callout, {}, Foreground::secondary);
        skipped->setObjectName(QStringLiteral("destinationSkippedFiles"));
        skipped->setTextFormat(Qt::PlainText);
        skipped->setWordWrap(true);
        skipped->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(skipped);
    }
    column->addWidget(new DestinationActivityRow(content_.activity));

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 4, 0, 0);
    actions->setSpacing(8);
    column->addLayout(actions);
    const auto add = [&](const QString& title, const QString& objectName,
                         std::function<void()> action) {
        auto* button = new QPushButton(title);
        button->setObjectName(objectName);
        button->setAccessibleName(title);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        actions->addWidget(button);
        return button;
    };
    AppModel* shared = &model;
    for (auto* button :
         {add(QStringLiteral("Back up now"), QStringLiteral("destination.backUp"),
              [shared, repository] { shared->backUpNow(repository); }),
          add(QStringLiteral("Check this vault"), QStringLiteral("destination.check"),
              [shared, repository] { shared->startCheck(repository, false); }),
          add(QStringLiteral("Test a restore"), QStringLiteral("destination.drill"),
              [shared, repository] { shared->startDrill(repository); })}) {
        button->setEnabled(content_.actionsEnabled);
    }
    if (content_.offersBackUpHere) {
        auto* here = add(QStringLiteral("Back up here"), QStringLiteral("destination.backUpHere"),
                         [shared, repository] { shared->backUpHere(repository); });
        here->setEnabled(content_.actionsEnabled);
        here->setAccessibleDescription(
            QStringLiteral("Backs up this computer's chosen folders into this destination too."));
    }
    body_->findChild<QPushButton*>(QStringLiteral("destination.check"))
        ->setToolTip(QStringLiteral("Reads the vault and confirms every file it refers to is "
                                    "present"));
    body_->findChild<QPushButton*>(QStringLiteral("destination.drill"))
        ->setToolTip(QStringLiteral("Takes real files back out of this vault and compares them "
                                    "with your originals"));
    if (content_.showsStop) {
        // A backup still waiting for its turn is withdrawn as well as one under way is
        // stopped; the model's completion of that backup then takes the button away. Until
        // then it stays, disabled, so that the row telling "Stopping…" holds its focus.
        auto* stop = add(QStringLiteral("Stop"), QStringLiteral("destination.stop"),
                         [shared, id = repository.id] { shared->stopBackup(id); });
        stop->setEnabled(content_.stopEnabled);
        stop->setAccessibleDescription(
            QStringLiteral("Stops the running backup. The next one continues where this stopped."));
    }
    if (content_.offersPasswordEntry) {
        add(ExistingBackupTexts::enterPassword(), QStringLiteral("destination.enterPassword"),
            [this, shared, repository] { presentPasswordRepairSheet(this, *shared, repository); });
    }
    if (onRemoveLock && state.staleLocks.contains(repository.id)) {
        auto* removeLock = add(LockRemovalTexts::buttonTitle(),
                               QStringLiteral("destination.removeLock"), std::move(onRemoveLock));
        removeLock->setAccessibleDescription(
            QStringLiteral("Removes the lock a stopped run left on this destination."));
    }
    actions->addStretch(1);
    if (onRemove) {
        auto* remove = add(QStringLiteral("Remove…"), QStringLiteral("destination.remove"),
                           std::move(onRemove));
        remove->setAccessibleName(content_.removeAccessibleLabel);
        markAsDestructive(remove);
        remove->setAccessibleDescription(
            QStringLiteral("Stops using this destination. The backup itself is not deleted."));
        // The model keeps a destination something runs on; the button says so beforehand.
        remove->setEnabled(content_.removeEnabled);
    }
    markAsContainer(this, content_.accessibleLabel);
    // Shown beside the previous insides, so that the focus goes straight from one to the other.
    layout()->addWidget(body_);
    body_->show();
    if (QWidget* starter = runStarterFor(place.focusedKey())) {
        starter->setFocus(Qt::OtherFocusReason);
    } else {
        place.handOver(body_);
    }
    if (previous) {
        // A button of the previous insides may be what asked for this drawing.
        previous->hide();
        previous->deleteLater();
    }
}

QWidget* DestinationDetail::runStarterFor(const QString& focusedKey) const {
    // Back up here goes once its press lists the destination, and Stop once the run ends: the
    // keyboard goes on to what runs a backup now (Back up now, or Stop while it runs), never
    // to the control that follows them in the card, "Remove…".
    const auto gone = [&](const char* name) {
        return focusedKey == QLatin1String(name) &&
               body_->findChild<QPushButton*>(QLatin1String(name)) == nullptr;
    };
    if (!gone("destination.backUpHere") && !gone("destination.stop")) {
        return nullptr;
    }
    for (const char* name : {"destination.stop", "destination.backUp"}) {
        auto* control = body_->findChild<QPushButton*>(QLatin1String(name));
        if (control != nullptr && control->isEnabled()) {
            return control;
        }
    }
    return nullptr;
}

} // namespace stowlark
