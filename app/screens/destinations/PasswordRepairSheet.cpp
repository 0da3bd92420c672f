/*
 * Shows a window-modal sheet where a new password for one repository is typed, tried and, on
 * success, saved. The password panel's changes drive refresh(), which enables the footer's primary
 * button only when a password is typed and no try is running. save() hands the try to a
 * BackgroundWork job that captures copies of the connector, the repository and the password, and
 * its completion handler then either saves, announces and closes, or shows and announces the
 * refusal. A sheet made through presentPasswordRepairSheet deletes itself once it is closed and
 * idle.
 */
#include "app/screens/destinations/PasswordRepairSheet.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/SheetFooter.hpp"
#include "app/screens/kit/SheetLifetime.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/recovery/ExistingBackupTexts.hpp"
#include "app/screens/recovery/SheetWorkOutcome.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {

/// Saved is a try that opened the backup.
struct Saved {};

} // namespace

// The connector is fetched from the model once here, and every try made by this sheet uses that
// same instance.
PasswordRepairSheet::PasswordRepairSheet(AppModel& model, Repository repository, QWidget* parent)
    : QDialog(parent), model_(model), repository_(std::move(repository)),
      connector_(model.existingRepositoryConnector()),
      work_(std::make_unique<BackgroundWork>(this)) {
    setObjectName(QStringLiteral("passwordRepairSheet"));
    setWindowTitle(ExistingBackupTexts::repairTitle());
    setWindowModality(Qt::WindowModal);
    // 560 by 400 is the size asked for; fitSheetToScreen fits it to the screen of the parent.
    fitSheetToScreen(this, QSize(560, 400), parent);

    auto* root = sheetPageLayout(this, 18);
    auto* title =
        new KitLabel(ExistingBackupTexts::repairTitle(), TextStyle::title, QFont::DemiBold);
    title->setObjectName(QStringLiteral("passwordRepair.title"));
    markAsHeading(title, title->text());
    root->addWidget(title);
    panel_ = new ExistingBackupPasswordPanel;
    // The introduction's wording depends on whether the model reports this repository's password
    // as missing.
    panel_->setIntroduction(ExistingBackupTexts::repairIntroduction(
        repository_, model.isPasswordMissing(repository_.id)));
    root->addWidget(new Card(22, 14, panel_));
    root->addStretch(1);

    footer_ = new SheetFooter(*this, QStringLiteral("passwordRepair"), QStringLiteral("save"),
                              ExistingBackupTexts::repairAction());
    connect(footer_->primary(), &QPushButton::clicked, this, &PasswordRepairSheet::save);
    root->addWidget(footer_);

    announcer_ = new LiveAnnouncer(this);
    connect(panel_, &ExistingBackupPasswordPanel::passwordChanged, this,
            &PasswordRepairSheet::refresh);
    // Focus given to the sheet goes on to the password panel.
    setFocusProxy(panel_);
    // Sets the starting state: with nothing typed yet, the primary button starts disabled.
    refresh();
}

PasswordRepairSheet::~PasswordRepairSheet() = default;

QString PasswordRepairSheet::errorMessage() const {
    return footer_->errorMessage();
}

void PasswordRepairSheet::refresh() {
    // The second argument is true only when idle and a password is typed, so a second save cannot
    // start during a try.
    footer_->setWorking(working_, !working_ && panel_->hasPassword());
}

void PasswordRepairSheet::showError(const QString& sentence) {
    footer_->showError(sentence);
}

void PasswordRepairSheet::save() {
    // Guards the keyboard and direct calls as well as the button, which refresh() already
    // disables.
    if (working_ || !panel_->hasPassword()) {
        return;
    }
    // Clears the last refusal before a new try.
    showError({});
    working_ = true;
    // The job lambda takes copies rather than `this`, so it reads no member of the sheet while it
    // runs; the outcome holds either Saved or a sentence.
    work_->run(
        [connector = connector_, repository = repository_,
         password = ExistingRepositoryConnector::Password::fromTyped(panel_->typedPassword())](
            std::stop_token stopToken) {
            return sheetWorkOutcome([&] {
                connector->replacePassword(repository, password, stopToken);
                return Saved{};
            });
        },
        [this](SheetWorkOutcome<Saved> outcome) {
            working_ = false;
            // Only a successful try reaches the model, so a refused password is never recorded.
            if (std::holds_alternative<Saved>(outcome)) {
                model_.replacedRepositoryPassword(repository_);
                announceBeneath(
                    this, ExistingBackupTexts::repaired(QString::fromStdString(repository_.name)));
                accept();
            } else {
                const auto sentence = QString::fromStdString(std::get<std::string>(outcome));
                showError(sentence);
                // The panel is told of the refusal; the typed password stays for correcting.
                panel_->refused();
                announcer_->announce(sentence);
            }
            refresh();
            // Emitted after refresh(), so a listener sees the button state already updated.
            emit workFinished();
        });
    // Runs right after the job starts, while working_ is true, so the button shows busy.
    refresh();
}

void presentPasswordRepairSheet(QWidget* parent, AppModel& model, const Repository& repository) {
    // Parenting to the top-level window makes the modality cover that whole window; a null parent
    // gives an unparented sheet.
    auto* sheet = new PasswordRepairSheet(model, repository, parent ? parent->window() : nullptr);
    deleteWhenClosedAndIdle(sheet);
    // open() returns at once, so the caller is not blocked while the sheet is up.
    sheet->open();
}

} // namespace stowlark
