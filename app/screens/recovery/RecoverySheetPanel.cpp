#include "app/screens/recovery/RecoverySheetPanel.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/recovery/ClipboardPassword.hpp"
#include "app/screens/recovery/RecoverySheetFiles.hpp"
#include "app/screens/recovery/RecoverySheetTexts.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>
#include <algorithm>

namespace stowlark {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/// PasswordTile is the onboarding's rounded, lightly tinted ground under the password.
class PasswordTile : public QWidget {
public:
    explicit PasswordTile(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape,
                         withAlpha(foregroundColour(palette(), Foreground::secondary), 0.12));
    }
};

/// PasswordText shows the password as read-only text on the ground beneath it, as a label
/// would: Tab reaches it, the keys move a caret through it and select it, and a screen reader
/// follows the caret and the selection as in any text field and spells out what it passes.
class PasswordText : public QLineEdit {
public:
    PasswordText() {
        setObjectName(QStringLiteral("recoverySheet.password"));
        setReadOnly(true);
        setFrame(false);
        // The card's or the tile's ground shows through, as under a label.
        QPalette ground = palette();
        ground.setColor(QPalette::Base, Qt::transparent);
        setPalette(ground);
        // Room inside for the focus ring, which a field without a frame does not draw.
        setTextMargins(focusRingMargin / 2, focusRingMargin / 2, focusRingMargin / 2,
                       focusRingMargin / 2);
        // The title-2 size, 17 points, in the monospaced face.
        QFont font =
            systemFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 17, QFont::Normal);
        font.setStyleHint(QFont::Monospace);
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        QStyleOption option;
        option.initFrom(this);
        // As the styles draw a focus: only once the keyboard has moved it in the window.
        if (hasFocus() && option.state.testFlag(QStyle::State_KeyboardFocusChange)) {
            QPainter painter(this);
            drawFocusRing(painter, rect(), palette());
        }
    }
};

} // namespace

RecoverySheetPanel::RecoverySheetPanel(Variant variant, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    busy_ = new BusyIndicator;
    layout->addWidget(busy_, 0, Qt::AlignLeft | Qt::AlignTop);
    content_ = makeContent(variant);
    layout->addWidget(content_);
    layout->addStretch();
    content_->hide();
}

RecoverySheetPanel::~RecoverySheetPanel() = default;

QWidget* RecoverySheetPanel::makeContent(Variant variant) {
    const bool onboarding = variant == Variant::onboarding;
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(onboarding ? 14 : 16);

    password_ = new PasswordText;
    passwordLabelPrefix_ = onboarding ? QStringLiteral("Your recovery password is ")
                                      : QStringLiteral("Recovery password: ");
    if (onboarding) {
        stack->addWidget(new PasswordTile(password_));
    } else {
        stack->addWidget(new Card(22, 14, password_));
    }

    auto* buttons = new QHBoxLayout;
    auto* save = makeButton("recoverySheet.save", QStringLiteral("Save as PDF…"));
    auto* print = makeButton("recoverySheet.print", QStringLiteral("Print…"));
    auto* copy = makeButton("recoverySheet.copy", QStringLiteral("Copy"));
    if (onboarding) {
        save->setAccessibleDescription(
            QStringLiteral("Saves the recovery sheet, including how to restore without Stowlark"));
    } else {
        save->setAccessibleName(QStringLiteral("Save the recovery sheet as a PDF"));
        print->setAccessibleName(QStringLiteral("Print the recovery sheet"));
        copy->setAccessibleName(QStringLiteral("Copy the recovery password"));
    }
    connect(save, &QPushButton::clicked, this, &RecoverySheetPanel::saveRecoverySheet);
    connect(print, &QPushButton::clicked, this, &RecoverySheetPanel::printRecoverySheet);
    connect(copy, &QPushButton::clicked, this, &RecoverySheetPanel::copyRecoveryPassword);
    buttons->addWidget(save);
    buttons->addWidget(print);
    buttons->addWidget(copy);
    buttons->addStretch();
    stack->addLayout(buttons);

    saved_ = new QCheckBox(qs(RecoverySheetTexts::savedToggle));
    saved_->setObjectName(QStringLiteral("recoverySheet.saved"));
    saved_->setAccessibleName(qs(RecoverySheetTexts::savedToggleLabel));
    connect(saved_, &QCheckBox::toggled, this, &RecoverySheetPanel::confirmationChanged);
    stack->addWidget(saved_);

    // The placeholder goes with the first key typed: the sentence stays readable beside it.
    auto* sentence = new KitLabel(QStringLiteral("Type this sentence: ") +
                                      qs(RepositoryCreationCoordinator::confirmationPhrase),
                                  TextStyle::callout);
    sentence->setObjectName(QStringLiteral("recoverySheet.sentence"));
    sentence->setWordWrap(true);
    stack->addWidget(sentence);
    confirmation_ = new QLineEdit;
    confirmation_->setObjectName(QStringLiteral("recoverySheet.confirmation"));
    // No buddy: screen readers would speak the sentence above for the field's own label.
    confirmation_->setPlaceholderText(qs(RepositoryCreationCoordinator::confirmationPhrase));
    confirmation_->setAccessibleName(qs(RecoverySheetTexts::typedLabel()));
    if (onboarding) {
        confirmation_->setAccessibleDescription(
            QStringLiteral("Typing this confirms you understand the password cannot be recovered"));
    }
    connect(confirmation_, &QLineEdit::textChanged, this, &RecoverySheetPanel::confirmationChanged);
    stack->addWidget(confirmation_);

    if (onboarding) {
        stack->addWidget(new CalloutBox(
            QStringLiteral("questionmark.circle"),
            QStringLiteral("When will I actually need this?"),
            QStringLiteral(
                "Not on this computer. Stowlark keeps the password in your keyring, so restoring "
                "here never asks you for it — which is why it is easy to assume the password "
                "does not matter. It matters on the day this computer is gone: stolen, drowned, "
                "wiped, or replaced. Restoring onto a different machine needs this sheet, and "
                "nobody — including us — can recover it for you.")));
        auto* slowDown = new KitLabel(
            QStringLiteral("Type the sentence above to continue. This is the only screen in "
                           "Stowlark that asks you to slow down, because it is the only thing "
                           "that cannot be undone."),
            TextStyle::callout, std::nullopt, Foreground::secondary);
        slowDown->setWordWrap(true);
        stack->addWidget(slowDown);
    }
    return content;
}

void RecoverySheetPanel::setSheet(std::optional<RecoverySheet> sheet) {
    const bool changed = sheet ? !sheet_ || *sheet != *sheet_ : sheet_ != nullptr;
    sheet_ = sheet ? std::make_unique<RecoverySheet>(std::move(*sheet)) : nullptr;
    if (changed) {
        // Written while hidden: the caret that the text moves is no news to a screen reader,
        // which would take the field's focus for known once it came.
        if (!content_->isAncestorOf(QApplication::focusWidget())) {
            content_->hide();
        }
        savedFiles_.clear();
        const QString password = sheet_ ? QString::fromStdString(sheet_->password) : QString();
        password_->setText(password);
        password_->setAccessibleName(
            passwordLabelPrefix_ +
            QString::fromStdString(RecoverySheetTexts::spokenPassword(password.toStdString())));
    }
    busy_->setVisible(!sheet_);
    content_->setVisible(sheet_ != nullptr);
    if (!changed) {
        return;
    }
    const QSignalBlocker blockBox(saved_);
    const QSignalBlocker blockField(confirmation_);
    saved_->setChecked(false);
    confirmation_->clear();
    emit confirmationChanged();
}

bool RecoverySheetPanel::isSheetSaved() const {
    return saved_->isChecked();
}

bool RecoverySheetPanel::isConfirmed() const {
    return sheet_ && isSheetSaved() && RecoverySheetTexts::confirmationMatches(typedConfirmation());
}

std::string RecoverySheetPanel::typedConfirmation() const {
    return confirmation_->text().toStdString();
}

void RecoverySheetPanel::saveRecoverySheet() {
    if (!sheet_) {
        return;
    }
    const auto path = dialogs_.chooseSaveFile(
        window(),
        QString::fromStdString(RecoverySheetTexts::proposedFileName(sheet_->repositoryName)),
        QString());
    if (!path) {
        return;
    }
    try {
        RecoverySheetFiles::save(*sheet_, QFile::encodeName(*path).toStdString());
    } catch (const std::exception&) {
        emit failed(qs(RecoverySheetTexts::saveFailed));
        return;
    }
    saved_->setChecked(true);
    if (std::find(savedFiles_.begin(), savedFiles_.end(), path->toStdString()) ==
        savedFiles_.end()) {
        savedFiles_.push_back(path->toStdString());
    }
    emit savedTo(*path);
}

void RecoverySheetPanel::printRecoverySheet() {
    if (!sheet_) {
        return;
    }
    std::filesystem::path file;
    try {
        // The viewer may read the copy after this panel is gone: the application keeps it.
        file = applicationPrintCopy().write(*sheet_);
    } catch (const std::exception&) {
        emit failed(qs(RecoverySheetTexts::printFailed));
        return;
    }
    // Printing is the viewer's: nothing tells that it happened, so the box stays as it is.
    dialogs_.openInDefaultApplication(QFile::decodeName(QByteArray::fromStdString(file.string())));
}

void RecoverySheetPanel::copyRecoveryPassword() {
    if (sheet_) {
        copyPasswordToClipboard(QString::fromStdString(sheet_->password));
    }
}

} // namespace stowlark
