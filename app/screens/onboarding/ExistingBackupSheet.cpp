/*
 * Connects a backup that already lies on a folder or disk as a destination, in a window-modal
 * sheet. The user gives the folder and its password, and refresh enables the connect button only
 * while both are present and no attempt is running. connectBackup resolves the typed path against
 * the home folder, gathers every path already backed up, and runs the connector through the
 * sheet's BackgroundWork; its result comes back to a second callback that records the repository
 * in the model or shows, marks and announces the error. presentExistingBackupSheet opens the sheet
 * on the parent's window with the desktop file dialogs and hands its deletion to
 * deleteWhenClosedAndIdle.
 */
#include "app/screens/onboarding/ExistingBackupSheet.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitButton.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/SheetFooter.hpp"
#include "app/screens/kit/SheetLifetime.hpp"
#include "app/screens/kit/SheetSize.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/recovery/ExistingBackupTexts.hpp"
#include "app/screens/recovery/SheetWorkOutcome.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stowlark {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// backupName is the new destination's name: the folder's own, as the add sheet suggests it.
std::string backupName(const std::string& path) {
    // The last part of the path names it: "/Volumes/Disk/Backups" gives "Backups"; a path ending
    // in a slash, or the root, has an empty file name and gets "Existing backup".
    const auto name = QFileInfo(qs(path)).fileName().toStdString();
    return name.empty() ? "Existing backup" : name;
}

} // namespace

// The connector is taken from the model once, here, and each attempt uses that same one.
ExistingBackupSheet::ExistingBackupSheet(AppModel& model, FileDialogs& dialogs,
                                         std::function<void()> onConnected, QWidget* parent)
    : QDialog(parent), model_(model), dialogs_(dialogs), onConnected_(std::move(onConnected)),
      connector_(model.existingRepositoryConnector()),
      work_(std::make_unique<BackgroundWork>(this, BackgroundWork::finishingStopWait)) {
    setObjectName(QStringLiteral("existingBackupSheet"));
    setWindowTitle(ExistingBackupTexts::restoreTitle());
    setWindowModality(Qt::WindowModal);
    fitSheetToScreen(this, QSize(620, 560), parent);

    auto* root = sheetPageLayout(this, 18);
    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title =
        new KitLabel(ExistingBackupTexts::restoreTitle(), TextStyle::title, QFont::DemiBold);
    auto* subtitle = new KitLabel(ExistingBackupTexts::restoreSubtitle(), TextStyle::title3,
                                  std::nullopt, Foreground::secondary);
    subtitle->setWordWrap(true);
    headerLayout->addWidget(title);
    headerLayout->addWidget(subtitle);
    // Title and subtitle are read together as one heading, joined by a full stop.
    markAsHeading(header, title->text() + QStringLiteral(". ") + subtitle->text());
    root->addWidget(header);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* row = new QHBoxLayout;
    path_ = new QLineEdit;
    path_->setObjectName(QStringLiteral("existingBackup.path"));
    path_->setPlaceholderText(QStringLiteral("Folder or disk"));
    path_->setAccessibleName(QStringLiteral("Folder that holds the backup"));
    auto* choose = makeButton("existingBackup.choose", QStringLiteral("Choose…"));
    choose->setAccessibleName(QStringLiteral("Choose the folder that holds the backup"));
    connect(choose, &QPushButton::clicked, this, &ExistingBackupSheet::chooseFolder);
    row->addWidget(path_, 1);
    row->addWidget(choose);
    stack->addLayout(row);
    panel_ = new ExistingBackupPasswordPanel;
    panel_->setIntroduction(ExistingBackupTexts::connectIntroduction());
    stack->addWidget(panel_);
    backUpHere_ = new QCheckBox(ExistingBackupTexts::backUpHereQuestion());
    backUpHere_->setObjectName(QStringLiteral("existingBackup.backUpHere"));
    backUpHere_->setAccessibleDescription(ExistingBackupTexts::backUpHereExplanation());
    // Starts checked, so by default this computer's home folder is also added as a source.
    backUpHere_->setChecked(true);
    stack->addWidget(backUpHere_);
    auto* explanation = new KitLabel(ExistingBackupTexts::backUpHereExplanation(),
                                     TextStyle::callout, std::nullopt, Foreground::secondary);
    explanation->setWordWrap(true);
    stack->addWidget(explanation);
    root->addWidget(new Card(22, 14, content));
    root->addStretch(1);

    root->addWidget(new Divider);
    footer_ = new SheetFooter(*this, QStringLiteral("existingBackup"), QStringLiteral("connect"),
                              ExistingBackupTexts::connectAction());
    connect(footer_->primary(), &QPushButton::clicked, this, &ExistingBackupSheet::connectBackup);
    root->addWidget(footer_);

    announcer_ = new LiveAnnouncer(this);
    // textChanged, not textEdited, so a folder set by chooseFolder also re-enables the button.
    connect(path_, &QLineEdit::textChanged, this, &ExistingBackupSheet::refresh);
    connect(panel_, &ExistingBackupPasswordPanel::passwordChanged, this,
            &ExistingBackupSheet::refresh);
    // With the path still empty the connect button starts disabled.
    refresh();
}

ExistingBackupSheet::~ExistingBackupSheet() = default;

QString ExistingBackupSheet::errorMessage() const {
    return footer_->errorMessage();
}

void ExistingBackupSheet::refresh() {
    // Enabled only when idle, the trimmed path is not empty and a password is typed; a path of
    // spaces alone keeps it disabled.
    footer_->setWorking(working_,
                        !working_ && !path_->text().trimmed().isEmpty() && panel_->hasPassword());
}

void ExistingBackupSheet::showError(const QString& sentence) {
    footer_->showError(sentence);
}

void ExistingBackupSheet::chooseFolder() {
    const QStringList folders = dialogs_.chooseFolders(
        this, {.message = QStringLiteral("Choose the folder or disk that holds the backup"),
               .prompt = QStringLiteral("Choose"),
               .multiple = false,
               .canCreateFolders = false});
    if (!folders.isEmpty()) {
        path_->setText(folders.front());
    }
}

void ExistingBackupSheet::connectBackup() {
    // Checking again here keeps a second click, or a click with fields since emptied, from
    // starting another attempt.
    refresh();
    if (working_ || !footer_->primary()->isEnabled()) {
        return;
    }
    const auto home = UserFolders::home(model_.environment());
    const auto path = TypedDestinationPath::resolved(path_->text().toStdString(), home);
    // A path that does not resolve stops here with the not-absolute message, before any work
    // starts.
    if (!path) {
        showError(qs(std::string(TypedDestinationPath::notAbsoluteMessage)));
        return;
    }
    // This computer's home folder is what it would back up: the backup must not lie in it.
    const bool backUpHere = backUpHere_->isChecked();
    // backedUp collects each path of each source set, plus the home folder when it is to be added.
    std::vector<std::string> backedUp;
    for (const auto& sourceSet : model_.state().sourceSets) {
        backedUp.insert(backedUp.end(), sourceSet.paths.begin(), sourceSet.paths.end());
    }
    if (backUpHere) {
        backedUp.push_back(home.string());
    }
    // Any earlier error is cleared as the new attempt starts.
    showError({});
    working_ = true;
    work_->run(
        [connector = connector_, path = *path, backedUp = std::move(backedUp), home,
         password = ExistingRepositoryConnector::Password::fromTyped(panel_->typedPassword())](
            std::stop_token stopToken) {
            // The outcome holds either the connected repository or the sentence to show for the
            // failure.
            return sheetWorkOutcome([&] {
                return connector->connect(backupName(path), RepositoryBackend::localFolder(path),
                                          password, backedUp, home, stopToken);
            });
        },
        [this, backUpHere, home](SheetWorkOutcome<Repository> outcome) {
            // The finishing callback clears working_ before anything else, so the refresh below
            // enables the button again for another try after a failure.
            working_ = false;
            if (auto* repository = std::get_if<Repository>(&outcome)) {
                connected(*repository, backUpHere);
            } else {
                const auto sentence = qs(std::get<std::string>(outcome));
                showError(sentence);
                panel_->refused();
                announcer_->announce(sentence);
            }
            refresh();
            emit workFinished();
        });
    // With working_ now set, this refresh disables the button for as long as the attempt runs.
    refresh();
}

void ExistingBackupSheet::connected(const Repository& repository, bool backUpHere) {
    // A failure is returned as a sentence; the home folder is added as a source only if recording
    // the repository succeeded.
    auto failure = model_.connectedExistingRepository(repository, backUpHere);
    if (!failure && backUpHere) {
        // A folder set made here lists the one just connected; any other it lists already.
        failure = model_.addSourceFolders({UserFolders::home(model_.environment()).string()},
                                          std::nullopt);
    }
    // A destination exists now: the first run is over, whatever else is still to do.
    model_.setNeedsOnboarding(false);
    // On failure the sheet stays open showing the sentence, and the history logs it under
    // "destinations" with the repository's id.
    if (failure) {
        showError(qs(*failure));
        model_.history().log(LogLevel::error, "destinations", *failure, repository.id);
        return;
    }
    // The announcement is made before accept closes the sheet, and onConnected runs only after it
    // has closed.
    announceBeneath(this, ExistingBackupTexts::connected(qs(repository.name)));
    accept();
    if (onConnected_) {
        onConnected_();
    }
}

ExistingBackupSheet* presentExistingBackupSheet(QWidget* parent, AppModel& model,
                                                std::function<void()> onConnected) {
    // The sheet takes the parent's top-level window as its own parent, or none when there is no
    // parent.
    auto* sheet = new ExistingBackupSheet(model, desktopFileDialogs(), std::move(onConnected),
                                          parent ? parent->window() : nullptr);
    deleteWhenClosedAndIdle(sheet);
    // open() returns at once; the sheet stays window-modal over its parent while the caller goes
    // on.
    sheet->open();
    return sheet;
}

} // namespace stowlark
