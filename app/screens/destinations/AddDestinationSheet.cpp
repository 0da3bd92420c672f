#include "app/screens/destinations/AddDestinationSheet.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/model/FinishingStop.hpp"
#include "app/screens/kit/CalloutBox.hpp"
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
#include "app/screens/recovery/CreationFailure.hpp"
#include "app/screens/recovery/DestinationCallout.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/recovery/ExistingBackupTexts.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "app/screens/recovery/RecoverySheetTexts.hpp"
#include "app/screens/recovery/SheetWorkOutcome.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <variant>

namespace stowlark {

namespace {

constexpr int folderStep = 0;
constexpr int recoveryStep = 1;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLineEdit* makeField(const char* objectName, const QString& placeholder, const QString& label) {
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    return field;
}

/// linkToEverySourceSet lists the destination in every folder set that does not list it yet.
void linkToEverySourceSet(RepositoryStore& store, const RepositoryID& id) {
    store.mutate([&](RepositoryConfiguration& configuration) {
        for (auto& set : configuration.sourceSets) {
            if (std::ranges::find(set.destinationIDs, id) == set.destinationIDs.end()) {
                set.destinationIDs.push_back(id);
            }
        }
    });
}

} // namespace

AddDestinationSheet::AddDestinationSheet(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QDialog(parent), model_(model), dialogs_(dialogs),
      coordinator_(std::make_shared<RepositoryCreationCoordinator>(
          model.sharedDriver(), model.sharedCredentials(), model.sharedStore())),
      connector_(model.existingRepositoryConnector()),
      work_(std::make_unique<BackgroundWork>(this, BackgroundWork::finishingStopWait)) {
    setObjectName(QStringLiteral("addDestinationSheet"));
    setWindowTitle(QStringLiteral("Add a destination"));
    setWindowModality(Qt::WindowModal);
    fitSheetToScreen(this, QSize(620, 620), parent);

    auto* root = sheetPageLayout(this, 22);
    root->addWidget(makeHeader());

    steps_ = new QStackedWidget;
    steps_->addWidget(makeFolderStep());
    panel_ = new RecoverySheetPanel(RecoverySheetPanel::Variant::addDestination, dialogs_);
    steps_->addWidget(panel_);
    existing_ = new ExistingBackupPasswordPanel;
    existing_->setIntroduction(ExistingBackupTexts::connectIntroduction());
    // The step starts on the field: the heading's sentence is heard with the field's name.
    existing_->setFieldHint(ExistingBackupTexts::connectSubtitle());
    // Its card keeps its own height, as the folder step's does, whatever the tallest step.
    auto* connectPage = new QWidget;
    auto* connectLayout = new QVBoxLayout(connectPage);
    connectLayout->setContentsMargins(0, 0, 0, 0);
    connectLayout->addWidget(new Card(22, 14, existing_));
    connectLayout->addStretch();
    steps_->addWidget(connectPage);
    auto* scrolled = new QWidget;
    auto* scrolledLayout = new QVBoxLayout(scrolled);
    scrolledLayout->setContentsMargins(0, 4, 0, 4);
    scrolledLayout->addWidget(steps_);
    scrolledLayout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside are the stops, so the first focus lands on the first of them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    scrolled->setAutoFillBackground(false);
    root->addWidget(scroll, 1);

    root->addWidget(new Divider);
    root->addWidget(makeFooter());

    connect(panel_, &RecoverySheetPanel::confirmationChanged, this, &AddDestinationSheet::refresh);
    connect(panel_, &RecoverySheetPanel::failed, this, &AddDestinationSheet::showError);
    connect(existing_, &ExistingBackupPasswordPanel::passwordChanged, this,
            &AddDestinationSheet::refresh);
    announcer_ = new LiveAnnouncer(this);
    refresh();
}

AddDestinationSheet::~AddDestinationSheet() = default;

QWidget* AddDestinationSheet::makeHeader() {
    header_ = new QWidget;
    auto* layout = new QVBoxLayout(header_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    title_ = new KitLabel(QString(), TextStyle::title, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("addDestination.title"));
    subtitle_ = new KitLabel(QString(), TextStyle::title3, std::nullopt, Foreground::secondary);
    subtitle_->setObjectName(QStringLiteral("addDestination.subtitle"));
    subtitle_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    return header_;
}

QWidget* AddDestinationSheet::makeFolderStep() {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    name_ = makeField("addDestination.name", QStringLiteral("Name this destination"),
                      QStringLiteral("Destination name"));
    stack->addWidget(name_);
    auto* row = new QHBoxLayout;
    path_ = makeField("addDestination.path", QStringLiteral("Folder or disk"),
                      QStringLiteral("Destination folder"));
    auto* choose = makeButton("addDestination.choose", QStringLiteral("Choose…"));
    choose->setAccessibleName(QStringLiteral("Choose destination folder"));
    connect(choose, &QPushButton::clicked, this, &AddDestinationSheet::chooseFolder);
    row->addWidget(path_, 1);
    row->addWidget(choose);
    stack->addLayout(row);
    auto* hint = new KitLabel(
        QStringLiteral("An external disk kept somewhere else, or cloud storage. A second copy on "
                       "the same disk as the first protects you from very little."),
        TextStyle::callout, std::nullopt, Foreground::secondary);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    calloutSlot_ = new QWidget;
    auto* slot = new QVBoxLayout(calloutSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(calloutSlot_);
    // Only the path is judged: a key in the name or the phrase never reads the disk.
    connect(name_, &QLineEdit::textChanged, this, &AddDestinationSheet::refresh);
    connect(path_, &QLineEdit::textChanged, this, &AddDestinationSheet::refresh);

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new Card(22, 14, content));
    pageLayout->addStretch();
    return page;
}

QWidget* AddDestinationSheet::makeFooter() {
    // Cancel closes the sheet; closing never stops a creation under way: its result still
    // reaches the model.
    footer_ = new SheetFooter(*this, QStringLiteral("addDestination"), QStringLiteral("continue"),
                              QString());
    primary_ = footer_->primary();
    connect(primary_, &QPushButton::clicked, this, &AddDestinationSheet::advance);
    return footer_;
}

QString AddDestinationSheet::errorMessage() const {
    return footer_->errorMessage();
}

void AddDestinationSheet::refresh() {
    const bool inFolderStep = steps_->currentIndex() == folderStep;
    const bool connecting = isConnectingExisting();
    title_->setText(inFolderStep ? QStringLiteral("Add a destination")
                    : connecting ? ExistingBackupTexts::connectTitle()
                                 : QStringLiteral("Save your recovery sheet"));
    subtitle_->setText(
        inFolderStep
            ? QStringLiteral("A second copy in a different place is the difference between a bad "
                             "day and a catastrophe. Everything you already back up will start "
                             "going here too.")
        : connecting ? ExistingBackupTexts::connectSubtitle()
                     : QStringLiteral("This destination gets its own password, separate from "
                                      "your other ones. It is the only copy."));
    markAsHeading(header_, title_->text() + QStringLiteral(". ") + subtitle_->text());

    judgePath(false);
    if (!inFolderStep || working_) {
        // A verdict on the folder typed is no longer news once the folder is taken.
        announcer_->announceSettled({});
    }

    const QString action = inFolderStep ? QStringLiteral("Continue")
                           : connecting ? ExistingBackupTexts::connectAction()
                                        : QStringLiteral("Create destination");
    primary_->setText(action);
    primary_->setAccessibleName(action);
    footer_->setWorking(working_, canContinue() && !working_);
}

void AddDestinationSheet::judgePath(bool again) {
    std::vector<std::string> backedUp;
    for (const auto& sourceSet : model_.state().sourceSets) {
        backedUp.insert(backedUp.end(), sourceSet.paths.begin(), sourceSet.paths.end());
    }
    // Judging lists the folder and asks about cloud storage: once per typed path, not per key.
    const QString typed = path_->text();
    if (!again && judgedText_ == typed && judgedBackedUp_ == backedUp) {
        return;
    }
    judgedText_ = typed;
    judgedBackedUp_ = backedUp;
    const auto home = UserFolders::home(model_.environment());
    const auto judgement = TypedDestinationPath::judge(typed.toStdString(), backedUp, home);
    resolvedPath_ = judgement.path;
    pathUsable_ = judgement.allowsUse();
    pathHoldsBackup_ =
        judgement.verdict && judgement.verdict->is<DestinationSafety::Verdict::HoldsBackup>();
    const auto callout = destinationCallout(judgement, home);
    announcer_->announceSettled(callout ? qs(spokenCallout(*callout)) : QString());
    const QString key =
        callout ? qs(callout->symbol + "\n" + callout->title + "\n" + callout->detail) : QString();
    if (key != calloutKey_) {
        calloutKey_ = key;
        delete callout_;
        callout_ = nullptr;
        if (callout) {
            callout_ = new CalloutBox(qs(callout->symbol), qs(callout->title), qs(callout->detail));
            calloutSlot_->layout()->addWidget(callout_);
        }
    }
}

bool AddDestinationSheet::canContinue() const {
    if (steps_->currentIndex() == folderStep) {
        return !name_->text().isEmpty() && pathUsable_;
    }
    if (isConnectingExisting()) {
        return !created_ && existing_->hasPassword();
    }
    return !created_ && panel_->isConfirmed();
}

void AddDestinationSheet::showError(const QString& sentence) {
    footer_->showError(sentence);
}

void AddDestinationSheet::chooseFolder() {
    const QStringList folders = dialogs_.chooseFolders(
        this, {.message = QStringLiteral("Choose where this backup should be kept"),
               .prompt = QStringLiteral("Choose"),
               .multiple = false,
               .canCreateFolders = true});
    if (folders.isEmpty()) {
        return;
    }
    QString folder = folders.front();
    path_->setText(folder);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    if (name_->text().isEmpty()) {
        name_->setText(QFileInfo(folder).fileName());
    }
}

void AddDestinationSheet::advance() {
    // What is on the disk now decides, not what was there when the path was typed.
    if (steps_->currentIndex() == folderStep) {
        judgePath(true);
    }
    refresh();
    if (!coordinator_ || working_ || !canContinue()) {
        return;
    }
    showError({});
    working_ = true;
    const int generation = ++generation_;
    if (steps_->currentIndex() == folderStep) {
        prepareOrRecognise(generation);
        refresh();
        return;
    }
    if (isConnectingExisting()) {
        connectExisting(generation);
        refresh();
        return;
    }
    coordinator_->markRecoverySheetSaved();
    coordinator_->confirm(panel_->typedConfirmation());
    work_->run(
        [coordinator = coordinator_, store = model_.sharedStore(),
         history = model_.sharedHistory()](std::stop_token stopToken) {
            // A creation once started ends whole, even when the sheet closes or the program
            // quits: stopped halfway it could leave a repository at the destination that no
            // configuration names. Only one still waiting for the keyring or for restic's init
            // a grace after Quit is stopped, so that Quit's bound holds.
            const FinishingStop stop(std::move(stopToken));
            auto outcome = sheetWorkOutcome([&] { return coordinator->finish({}, stop.token()); });
            if (auto* repository = std::get_if<Repository>(&outcome)) {
                // Linked here, not in the delivery, which a quit drops: a destination in no
                // folder set would never be backed up. The delivery retries a failure.
                try {
                    linkToEverySourceSet(*store, repository->id);
                } catch (const std::exception& error) {
                    history->log(LogLevel::error, "destinations",
                                 std::string("Could not add the new destination to your "
                                             "folders: ") +
                                     error.what(),
                                 repository->id);
                }
            }
            return outcome;
        },
        [this, generation](SheetWorkOutcome<Repository> outcome) {
            if (generation != generation_) {
                return;
            }
            working_ = false;
            if (auto* repository = std::get_if<Repository>(&outcome)) {
                created(*repository);
            } else {
                failed(qs(std::get<std::string>(outcome)));
            }
            finishWork();
        });
    refresh();
}

void AddDestinationSheet::created(const Repository& repository) {
    created_ = true;
    const auto failure = model_.addRepository(repository);
    model_.backUpNow(repository);
    if (failure) {
        // The destination exists, but not every folder set knows it yet: say so, not "done";
        // in the log when the sheet was closed while it was created.
        if (!isVisible()) {
            model_.history().log(LogLevel::error, "destinations", *failure, repository.id);
            return;
        }
        showError(qs(*failure));
        return;
    }
    accept();
}

void AddDestinationSheet::logFailure(const std::string& sentence) const {
    model_.history().log(LogLevel::error, "destinations",
                         creationFailureLogLine(name_->text().toStdString(), sentence,
                                                resolvedPath_, panel_->savedFiles()));
}

void AddDestinationSheet::failed(const QString& sentence) {
    // The coordinator takes one creation per prepared sheet: back in the first step, Continue
    // prepares a new sheet with a new password, for this folder or another.
    // The sheet's password now belongs to nothing: a saved copy of it is void.
    const auto message =
        RecoverySheetTexts::withVoidSheets(sentence.toStdString(), panel_->savedFiles());
    logFailure(message);
    showError(qs(message));
    panel_->setSheet(std::nullopt);
    steps_->setCurrentIndex(folderStep);
    // The folder may have changed since it was judged: the step shows what it holds now.
    judgePath(true);
}

void AddDestinationSheet::finishWork() {
    refresh();
    emit workFinished();
}

void presentAddDestinationSheet(QWidget* parent, AppModel& model) {
    auto* sheet =
        new AddDestinationSheet(model, desktopFileDialogs(), parent ? parent->window() : nullptr);
    deleteWhenClosedAndIdle(sheet);
    sheet->open();
}

} // namespace stowlark
