/*
 * Shows a recovery password on two stacked pages: a busy indicator while there is no sheet, then
 * the password, a "saved" checkbox and a field for typing the confirmation phrase. setSheet picks
 * the page. A toggle of the checkbox or a user edit of the field emits confirmationChanged, and
 * listeners then read isSaved and typedConfirmation.
 */
#include "app/screens/onboarding/RecoverySheetPlaceholder.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace stowlark {

RecoverySheetPlaceholder::RecoverySheetPlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recoverySheetPanel"));
    pages_ = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->addWidget(new BusyIndicator, 0, Qt::AlignLeft | Qt::AlignTop);
    pages_->addWidget(waiting);

    auto* shown = new QWidget;
    auto* layout = new QVBoxLayout(shown);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    password_ = new KitLabel({}, TextStyle::title3);
    password_->setObjectName(QStringLiteral("recoveryPassword"));
    password_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(password_);
    saved_ =
        new QCheckBox(QStringLiteral("I have saved this somewhere safe, away from this computer"));
    saved_->setAccessibleName(QStringLiteral("Confirm you have saved the recovery sheet"));
    connect(saved_, &QCheckBox::toggled, this, &RecoverySheetPlaceholder::confirmationChanged);
    layout->addWidget(saved_);
    // The coordinator's phrase is built from its data pointer and size, then used both as the
    // field's placeholder and in its accessible name.
    const auto phrase = QString::fromUtf8(RepositoryCreationCoordinator::confirmationPhrase.data(),
                                          RepositoryCreationCoordinator::confirmationPhrase.size());
    typed_ = new QLineEdit;
    typed_->setObjectName(QStringLiteral("typedConfirmation"));
    typed_->setPlaceholderText(phrase);
    typed_->setAccessibleName(QStringLiteral("Type: ") + phrase);
    // textEdited fires only for the user's edits, so the clear() in setSheet does not emit it.
    connect(typed_, &QLineEdit::textEdited, this, &RecoverySheetPlaceholder::confirmationChanged);
    layout->addWidget(typed_);
    layout->addStretch(1);
    pages_->addWidget(shown);
}

void RecoverySheetPlaceholder::setSheet(const std::optional<RecoverySheet>& sheet) {
    // An empty sheet returns to the waiting page but keeps the old password, tick and text.
    if (!sheet) {
        pages_->setCurrentIndex(0);
        return;
    }
    // The checkbox and the field are reset only when the password changes, so calling again with
    // the same sheet keeps the user's tick and typing; unticking a checked box emits
    // confirmationChanged through toggled.
    if (password_->text() != QString::fromStdString(sheet->password)) {
        password_->setText(QString::fromStdString(sheet->password));
        saved_->setChecked(false);
        typed_->clear();
    }
    pages_->setCurrentIndex(1);
}

bool RecoverySheetPlaceholder::isSaved() const {
    return saved_->isChecked();
}

QString RecoverySheetPlaceholder::typedConfirmation() const {
    return typed_->text();
}

} // namespace stowlark
