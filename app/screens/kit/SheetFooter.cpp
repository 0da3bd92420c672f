#include "app/screens/kit/SheetFooter.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace stowlark {

SheetFooter::SheetFooter(QDialog& sheet, const QString& prefix, const QString& actionName,
                         const QString& action) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    error_ = new KitLabel(QString(), TextStyle::body, std::nullopt, tint(HealthState::failed));
    error_->setObjectName(prefix + QStringLiteral(".error"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_, 1);
    // The buttons keep their place at the trailing end and at the bottom whatever the footer
    // says: a sentence that appears, or wraps, never moves a button from under the pointer.
    layout->addStretch();
    busy_ = new BusyIndicator;
    // While the work disables the primary button, the indicator keeps the keyboard in its
    // place: Qt would hand it to the sheet's first field, which a screen reader reads anew.
    markAsOneElement(busy_, QStringLiteral("Working…"));
    markAsFocusHolder(busy_);
    busy_->hide();
    layout->addWidget(busy_, 0, Qt::AlignBottom);
    auto* cancel = makeButton("", QStringLiteral("Cancel"));
    cancel->setObjectName(prefix + QStringLiteral(".cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignBottom);
    primary_ = new QPushButton(action);
    primary_->setObjectName(prefix + QLatin1Char('.') + actionName);
    primary_->setAccessibleName(action);
    makeDefaultInDialog(primary_);
    layout->addWidget(primary_, 0, Qt::AlignBottom);
}

QString SheetFooter::errorMessage() const {
    return error_->text();
}

void SheetFooter::showError(const QString& sentence) {
    error_->setText(sentence);
    error_->setVisible(!sentence.isEmpty());
}

void SheetFooter::setWorking(bool working, bool primaryEnabled) {
    // Shown before the button is disabled, to take its focus; hidden only once the button has
    // taken it back.
    if (working) {
        busy_->show();
    }
    setEnabledKeepingPlace(primary_, primaryEnabled, window());
    if (!working) {
        busy_->hide();
    }
}

} // namespace stowlark
