/*
 * Builds the password panel: an introduction label, a field whose text is hidden, a checkable Show
 * button and a note under the field. The note appears only when
 * ExistingRepositoryConnector::Password::fromTyped reports that it stripped a line break. Each
 * edit refreshes the note and then emits passwordChanged, so a host that reads note() or
 * hasPassword() in its slot sees the current state. setRevealed keeps the echo mode, the button's
 * text and name, and its checked state in step, whether the button or code starts the change.
 */
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"

#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

ExistingBackupPasswordPanel::ExistingBackupPasswordPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    introduction_ = new KitLabel(QString(), TextStyle::body);
    introduction_->setObjectName(QStringLiteral("existingBackup.introduction"));
    introduction_->setWordWrap(true);
    column->addWidget(introduction_);

    auto* row = new QHBoxLayout;
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("existingBackup.password"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QStringLiteral("Password from the recovery sheet"));
    field_->setAccessibleName(QStringLiteral("Password from the recovery sheet"));
    // A password is typed as it stands, never completed or corrected.
    field_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    row->addWidget(field_, 1);
    reveal_ = makeButton("existingBackup.reveal", QStringLiteral("Show"));
    reveal_->setCheckable(true);
    // A click toggles the button, and setRevealed then brings the field and the button's text and
    // name along.
    connect(reveal_, &QPushButton::toggled, this, &ExistingBackupPasswordPanel::setRevealed);
    row->addWidget(reveal_);
    column->addLayout(row);

    note_ = new KitLabel(QString(), TextStyle::callout, std::nullopt, Foreground::secondary);
    note_->setObjectName(QStringLiteral("existingBackup.note"));
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);
    // This gives the button its "Show password" accessible name from the start; makeButton set
    // only its visible text.
    setRevealed(false);
    // Focusing the panel, as a host does when it shows it, puts the caret straight into the field.
    setFocusProxy(field_);

    connect(field_, &QLineEdit::textChanged, this, [this] {
        // The note is brought up to date before the signal, so that slots reading note() see it as
        // it now is.
        showNote();
        emit passwordChanged();
    });
}

void ExistingBackupPasswordPanel::setIntroduction(const QString& sentence) {
    introduction_->setText(sentence);
}

QString ExistingBackupPasswordPanel::introduction() const {
    return introduction_->text();
}

void ExistingBackupPasswordPanel::setFieldHint(const QString& sentence) {
    field_->setAccessibleDescription(sentence);
}

std::string ExistingBackupPasswordPanel::typedPassword() const {
    return field_->text().toStdString();
}

bool ExistingBackupPasswordPanel::hasPassword() const {
    // The text is judged as the connector would try it, not as it was typed. A field holding only
    // a stripped line break therefore counts as empty.
    return !ExistingRepositoryConnector::Password::fromTyped(typedPassword()).text.empty();
}

QString ExistingBackupPasswordPanel::note() const {
    // A hidden note reads as empty even if the label still holds text.
    return note_->isHidden() ? QString() : note_->text();
}

void ExistingBackupPasswordPanel::setRevealed(bool revealed) {
    field_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString title = revealed ? QStringLiteral("Hide") : QStringLiteral("Show");
    reveal_->setText(title);
    reveal_->setAccessibleName(revealed ? QStringLiteral("Hide password")
                                        : QStringLiteral("Show password"));
    // When the call comes from the button's own toggle, the state already matches and setChecked
    // is skipped. A call from code, such as clear, brings the button along.
    if (reveal_->isChecked() != revealed) {
        reveal_->setChecked(revealed);
    }
}

bool ExistingBackupPasswordPanel::isRevealed() const {
    return field_->echoMode() == QLineEdit::Normal;
}

void ExistingBackupPasswordPanel::refused() {
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
}

void ExistingBackupPasswordPanel::clear() {
    // Clearing emits textChanged, which hides the note and sends passwordChanged.
    // setRevealed(false) then makes the next backup's password start hidden, whatever the last one
    // showed.
    field_->clear();
    setRevealed(false);
}

void ExistingBackupPasswordPanel::showNote() {
    // A password copied from a document often brings its line break along: the note says
    // that the connector leaves it out, so that the user knows what is tried.
    const bool stripped =
        ExistingRepositoryConnector::Password::fromTyped(typedPassword()).strippedLineBreak;
    note_->setText(stripped ? QStringLiteral("The line break at the end of the pasted "
                                             "password is left out.")
                            : QString());
    // The note shows exactly when a line break was stripped, so showNote also hides it again once
    // the break is gone.
    note_->setVisible(stripped);
}

} // namespace stowlark
