#include "app/screens/sources/SourcesScreen.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/Card.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/MessageBoxes.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/onboarding/FullDiskAccessPanel.hpp"
#include "app/screens/sources/DefaultExclusionsSection.hpp"
#include "app/screens/sources/FolderNames.hpp"
#include "core/exclusions/CloudStorageDetector.hpp"
#include "core/system/UserFolders.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace stowlark {

/// Drawn is what the screen shows of the model; the screen is drawn again only when it differs.
struct SourcesScreen::Drawn {
    std::vector<SourceSet> sourceSets;
    FullDiskAccess::Status fullDiskAccess;
    bool engineLacksFullDiskAccess;

    static Drawn of(const AppModel& model) {
        return {model.state().sourceSets, model.state().fullDiskAccess,
                model.engineLacksFullDiskAccess()};
    }
    bool operator==(const Drawn&) const = default;
};

namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

/// MiddleElidedLabel is a caption on one line that, when too long, loses its middle.
class MiddleElidedLabel : public KitLabel {
public:
    explicit MiddleElidedLabel(const QString& full)
        : KitLabel(full, TextStyle::caption, {}, Foreground::secondary), full_(full) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        KitLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

/// The folder a row stands for.
const char* const folderProperty = "stowlark.folder";

/// FolderRow is one folder of a set: its name and place, and the button that stops backing it
/// up. The row takes the focus when its folder has just been added, and is told then; it is
/// no Tab stop of its own, so Tab goes on to its button.
class FolderRow : public QWidget {
public:
    explicit FolderRow(const std::string& path) {
        setObjectName(QStringLiteral("folderRow"));
        setProperty(folderProperty, QString::fromStdString(path));
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // As the styles draw a focus: only once the keyboard has moved it in the window.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            drawFocusRing(painter, rect(), palette());
        }
    }
};

} // namespace

SourcesScreen::SourcesScreen(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs),
      page_(new ToolbarPage(QStringLiteral("What to back up"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    auto* add = page_->addToolbarButton(QStringLiteral("plus"), QStringLiteral("Add folders"),
                                        QStringLiteral("Choose more folders to back up"),
                                        [this] { this->chooseFolders(); });
    add->setObjectName(QStringLiteral("sources.add"));
    connect(&model_, &AppModel::stateChanged, this, &SourcesScreen::modelChanged);
    draw();
}

SourcesScreen::~SourcesScreen() = default;

QMessageBox* SourcesScreen::errorAlert() const {
    return alert_;
}

void SourcesScreen::chooseFolders() {
    // The dialog runs its own event loop, in which this screen may be replaced and deleted:
    // the folders the user chose are still added, and a failure shown only while it lives.
    AppModel& model = model_;
    const QPointer<SourcesScreen> self = this;
    const QStringList chosen =
        dialogs_.chooseFolders(this, {.message = QStringLiteral("Choose folders to back up"),
                                      .prompt = QStringLiteral("Add"),
                                      .multiple = true,
                                      .canCreateFolders = false});
    if (chosen.isEmpty()) {
        return;
    }
    const auto& sets = model.state().sourceSets;
    const auto target = sets.empty() ? std::nullopt : std::optional(sets.front().id);
    const auto paths = localPaths(chosen);
    const auto error = model.addSourceFolders(paths, target);
    if (!self) {
        return;
    }
    showError(error);
    // The keyboard goes to the folder added, so that a screen reader tells it: its row once
    // drawn, or now when the folder was there already.
    const auto added = std::ranges::find_if(paths, [](const auto& path) { return !path.empty(); });
    if (!error && added != paths.end() && (drawQueued_ || !focusRow(*added))) {
        added_ = *added;
    }
}

bool SourcesScreen::focusRow(const std::string& path) {
    const QString folder = QString::fromStdString(path);
    for (auto* row : findChildren<QWidget*>(QStringLiteral("folderRow"))) {
        if (row->property(folderProperty).toString() == folder && row->isVisibleTo(this)) {
            row->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            row->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void SourcesScreen::modelChanged() {
    if (drawQueued_ || (drawn_ && *drawn_ == Drawn::of(model_))) {
        return;
    }
    // Drawn after the change has been handled: a control of the old page may have caused it.
    drawQueued_ = true;
    QMetaObject::invokeMethod(this, &SourcesScreen::draw, Qt::QueuedConnection);
}

void SourcesScreen::draw() {
    drawQueued_ = false;
    // The row with the keyboard keeps it in the new drawing, as the folder just added takes it.
    std::optional<std::string> focused = std::exchange(added_, std::nullopt);
    if (const QWidget* focus = window()->focusWidget();
        !focused && focus && isAncestorOf(focus) &&
        focus->objectName() == QStringLiteral("folderRow")) {
        focused = focus->property(folderProperty).toString().toStdString();
    }
    QWidget* focusedRow = nullptr;
    drawn_ = std::make_unique<Drawn>(Drawn::of(model_));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);

    const auto& sets = drawn_->sourceSets;
    const bool nothingBackedUp =
        std::ranges::all_of(sets, [](const SourceSet& set) { return set.paths.empty(); });
    if (drawn_->engineLacksFullDiskAccess) {
        auto* again = new QPushButton(QStringLiteral("Check again"));
        connect(again, &QPushButton::clicked, this, [this] { model_.refresh(); });
        auto* callout = new CalloutBox(
            QStringLiteral("exclamationmark.triangle"),
            text(FullDiskAccess::engineMismatchExplanation),
            QString::fromStdString(FullDiskAccess::manualInstructions(model_.sandbox())), {again});
        callout->setObjectName(QStringLiteral("engineAccessCallout"));
        column->addWidget(callout);
    } else if (!FullDiskAccess::isUsable(drawn_->fullDiskAccess)) {
        // Return belongs to "Choose folders…" while nothing is backed up.
        column->addWidget(new FullDiskAccessPanel(
            model_, UserFolders::home(model_.environment()),
            nothingBackedUp ? FullDiskAccessPanel::ReturnKey::leftAlone
                            : FullDiskAccessPanel::ReturnKey::opensSettings));
    }
    if (nothingBackedUp) {
        column->addWidget(new EmptyStateView(
            QStringLiteral("folder.badge.plus"), QStringLiteral("Nothing is being backed up"),
            QStringLiteral("Choose the folders worth protecting. Your home folder is the safe "
                           "answer — it holds everything you have made."),
            QStringLiteral("Choose folders…"), [this] { chooseFolders(); }));
    }
    for (const auto& set : sets) {
        column->addWidget(sourceSetSection(set));
    }
    column->addWidget(new DefaultExclusionsSection(expandedCategories_));
    column->addStretch(1);
    if (focused) {
        for (auto* row : content->findChildren<QWidget*>(QStringLiteral("folderRow"))) {
            if (row->property(folderProperty).toString().toStdString() == *focused) {
                focusedRow = row;
                break;
            }
        }
    }
    page_->setContent(content, true, focusedRow);
}

QWidget* SourcesScreen::sourceSetSection(const SourceSet& set) {
    auto* section = new QWidget;
    section->setObjectName(QString::fromStdString(set.id.description()));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Every header adds to the first set, as the toolbar does: the screens make only one.
    column->addWidget(new SectionHeader(
        QString::fromStdString(set.name), [this] { chooseFolders(); },
        QStringLiteral("Add folders…")));
    auto* inside = new QWidget;
    auto* rows = new QVBoxLayout(inside);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const auto& path : set.paths) {
        rows->addWidget(folderRow(path, set.id));
    }
    rows->addWidget(new Divider);
    rows->addWidget(scheduleRow(set));
    column->addWidget(new Card(22, 14, inside));
    for (const auto& finding : CloudStorageDetector::inspect(set.paths)) {
        column->addWidget(new CalloutBox(QStringLiteral("icloud.slash"),
                                         QString::fromStdString(finding.message),
                                         QString::fromStdString(finding.suggestion)));
    }
    return section;
}

QWidget* SourcesScreen::folderRow(const std::string& path, const SourceSetID& set) {
    const QString full = QString::fromStdString(path);
    const QString home = QString::fromStdString(UserFolders::home(model_.environment()).string());
    auto* row = new FolderRow(path);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* symbol =
        new SymbolView(QStringLiteral("folder"), pixelSize(TextStyle::title3), Palette::accent());
    markAsDecorative(symbol);
    layout->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new KitLabel(FolderNames::displayName(full, home), TextStyle::body);
    name->setTextFormat(Qt::PlainText);
    names->addWidget(name);
    auto* where = new MiddleElidedLabel(FolderNames::abbreviated(full, home));
    where->setToolTip(full);
    names->addWidget(where);
    layout->addLayout(names, 1);
    layout->addSpacing(10);

    auto* stop = new QToolButton;
    stop->setObjectName(QStringLiteral("folderRow.stop"));
    stop->setAutoRaise(true);
    stop->setIcon(symbolIcon(QStringLiteral("minus.circle"),
                             foregroundColour(palette(), Foreground::secondary)));
    stop->setAccessibleName(QStringLiteral("Stop backing up ") + full);
    stop->setToolTip(QStringLiteral("Stop backing this up. Nothing already backed up is deleted."));
    connect(stop, &QToolButton::clicked, this,
            [this, path, set] { showError(model_.removeSourceFolder(path, set)); });
    layout->addWidget(stop);
    markAsContainer(row, QStringLiteral("Backing up ") + full);
    return row;
}

QWidget* SourcesScreen::scheduleRow(const SourceSet& set) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label =
        new KitLabel(QStringLiteral("How often"), TextStyle::callout, {}, Foreground::secondary);
    layout->addWidget(label);
    auto* picker = new QComboBox;
    // Screen readers on Linux name a combo box by its current text and find its label by
    // the buddy relation.
    label->setBuddy(picker);
    picker->setObjectName(QStringLiteral("schedulePicker"));
    markAsPicker(picker, QStringLiteral("How often to back up"));
    picker->setMaximumWidth(260);
    for (const auto choice : allCases<ScheduleChoice>()) {
        picker->addItem(title(choice), text(rawValue(choice)));
    }
    picker->setCurrentIndex(picker->findData(text(rawValue(scheduleChoice(set.schedule)))));
    // Only a choice of the user's writes, never the picker being set up or redrawn.
    connect(picker, &QComboBox::activated, this, [this, picker, id = set.id](int index) {
        if (const auto choice =
                fromRawValue<ScheduleChoice>(picker->itemData(index).toString().toStdString())) {
            chooseSchedule(id, *choice);
        }
    });
    layout->addWidget(picker);
    layout->addStretch(1);
    return row;
}

void SourcesScreen::chooseSchedule(const SourceSetID& id, ScheduleChoice choice) {
    const auto& sets = model_.state().sourceSets;
    const auto set =
        std::ranges::find_if(sets, [&](const SourceSet& each) { return each.id == id; });
    // Choosing what is shown already keeps the schedule as it is, a daily time of its own too.
    if (set == sets.end() || scheduleChoice(set->schedule) == choice) {
        return;
    }
    showError(model_.setSchedule(schedule(choice), id));
}

void SourcesScreen::showError(std::optional<std::string> errorMessage) {
    if (alert_) {
        alert_->close();
    }
    if (!errorMessage) {
        return;
    }
    auto* alert = new QMessageBox(this);
    alert_ = alert;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(QStringLiteral("Could not save"));
    alert->setText(QStringLiteral("Could not save"));
    alert->setInformativeText(QString::fromStdString(*errorMessage));
    alert->setTextFormat(Qt::PlainText);
    alert->setStandardButtons(QMessageBox::Ok);
    fitToTitle(*alert);
    alert->open();
}

} // namespace stowlark
