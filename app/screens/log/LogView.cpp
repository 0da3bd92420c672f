#include "app/screens/log/LogView.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/ExportedFile.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/ItemViewAccessibility.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/log/LogContent.hpp"
#include "app/screens/log/LogEntriesModel.hpp"
#include "app/screens/log/LogRowDelegate.hpp"
#include "core/system/Clock.hpp"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace stowlark {

namespace {

/// ReturnOpensMessage has Return open the current row's message as F2 does: Qt's list only
/// reports Return as the row activated.
class ReturnOpensMessage final : public QObject {
public:
    explicit ReturnOpensMessage(QListView* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != list_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            !list_->currentIndex().isValid()) {
            return false;
        }
        list_->edit(list_->currentIndex());
        return true;
    }

private:
    QListView* list_;
};

/// newEntriesList is a list view that draws the rows as they come into sight and lays them out a
/// batch at a time, so that no stretch of the GUI thread measures them all.
QListView* newEntriesList(LogEntriesModel* model) {
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("logEntries"));
    list->setAccessibleName(QStringLiteral("Log entries"));
    guardCellQueries(list);
    // Coming back to the list, a screen reader hears the row the user left, not the list.
    tellCurrentRowOnFocus(list);
    list->setModel(model);
    list->setItemDelegate(new LogRowDelegate(list));
    // The rows are read, not chosen: the current row shows the focus ring, and Copy takes its
    // message; a double click, F2 or Return opens the message as text to select.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    list->installEventFilter(new ReturnOpensMessage(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows wrap their messages: a new width lays them out again.
    list->setWordWrap(true);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(100);
    list->viewport()->setBackgroundRole(QPalette::Window);
    return list;
}

} // namespace

LogView::LogView(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs),
      work_(std::make_unique<BackgroundWork>(this)) {
    setWindowTitle(QStringLiteral("Log"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageTitleBar(windowTitle()));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Show"));
    header->addWidget(title);
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("levelPicker"));
    title->setBuddy(picker_);
    markAsPicker(picker_, QStringLiteral("Log detail level"));
    picker_->setMaximumWidth(260);
    for (const LogLevelChoice& choice : logLevelChoices()) {
        picker_->addItem(choice.label);
        if (choice.level == minimumLevel_) {
            picker_->setCurrentIndex(picker_->count() - 1);
        }
    }
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const LogLevel chosen = logLevelChoices()[static_cast<std::size_t>(index)].level;
        if (chosen != minimumLevel_) {
            minimumLevel_ = chosen;
            readEntries();
        }
    });
    header->addWidget(picker_);
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(new Divider);

    // The entries are the list and the list is the stop: its rows are reached by the arrow
    // keys. Until the first lines are read, the list's place says so: an empty list would
    // tell of a log with nothing in it.
    entries_ = new LogEntriesModel(this);
    list_ = newEntriesList(entries_);
    list_->hide();
    layout->addWidget(list_, 1);
    reading_ = new EmptyStateView(QStringLiteral("clock"), QStringLiteral("Reading the log…"),
                                  QStringLiteral("The newest lines are shown once they are read."));
    reading_->setObjectName(QStringLiteral("readingLog"));
    layout->addWidget(reading_, 1);
    layout->addWidget(new Divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    auto* note = new KitLabel(QStringLiteral("Paths and passwords are never written here — a path "
                                             "appears only as its depth and extension."),
                              TextStyle::caption, {}, Foreground::secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    exportLabel_ = new KitLabel(QString(), TextStyle::caption, {}, Foreground::secondary);
    exportLabel_->setObjectName(QStringLiteral("exportMessage"));
    exportLabel_->hide();
    footer->addWidget(exportLabel_);
    auto* exporting = new QPushButton(
        symbolIcon(QStringLiteral("square.and.arrow.up"), palette().color(QPalette::ButtonText)),
        QStringLiteral("Export diagnostics…"));
    exporting->setObjectName(QStringLiteral("exportDiagnostics"));
    exporting->setAccessibleDescription(
        QStringLiteral("Saves a text file you can attach to a support email. It contains no file "
                       "names, folder paths or passwords."));
    connect(exporting, &QPushButton::clicked, this, &LogView::exportDiagnostics);
    footer->addWidget(exporting);
    layout->addLayout(footer);

    readEntries();
    // The model announces a change before the log has it; the lines are read on the next pass.
    connect(&model_, &AppModel::stateChanged, this, &LogView::addNewEntries, Qt::QueuedConnection);
}

LogView::~LogView() = default;

const std::vector<LogEntry>& LogView::entries() const {
    return entries_->entries();
}

void LogView::readEntries() {
    // A level's newest thousand lines, scattered over a long history, are a long read, and their
    // rows' times a new formatter: both are made off the GUI thread, at opening as at each
    // choice (at opening they held the window for 20-54 ms on a busy machine).
    const std::uint64_t reading = levelReading_ = ++levelReadings_;
    work_->run(
        [history = model_.sharedHistory(), level = minimumLevel_](std::stop_token) {
            auto entries = logEntriesShown(*history, level);
            auto rows = logRows(entries);
            return std::pair(std::move(entries), std::move(rows));
        },
        [this, reading](std::pair<std::vector<LogEntry>, std::vector<LogRow>> read) {
            if (reading != levelReading_) {
                return;
            }
            levelReading_ = 0;
            if (reading_) {
                // Shown before it holds the rows: shown with a thousand, the list laid out a
                // batch of them at once, 3-6 ms of the same turn.
                delete reading_;
                list_->show();
            }
            entries_->replace(std::move(read.first), std::move(read.second));
            // Lines written while the level was read.
            addNewEntries();
            emit levelShown();
        });
}

void LogView::addNewEntries() {
    if (readsLevel()) {
        // The level's reading adds them once it is shown.
        return;
    }
    // A running backup announces each step of its progress: only lines written since the
    // newest shown are read, and only they are added; the rows shown stay as they are.
    entries_->addNewer(newerLogEntries(model_.history(), minimumLevel_, entries_->entries()));
}

void LogView::exportDiagnostics() {
    // The dialog runs its own event loop, in which this screen may be replaced and deleted:
    // the file the user chose is still written, and shown here only while the screen lives.
    AppModel& model = model_;
    const QPointer<LogView> self = this;
    const auto file =
        dialogs_.chooseSaveFile(this, QStringLiteral("Stowlark diagnostics.txt"), QString());
    if (!file) {
        return;
    }
    const std::string report =
        diagnosticsReport(model.history(), model.state().repositories,
                          model.engineVersion().toStdString(), model.clock()->now());
    const QString message = saveExportedFile(report, QFile::encodeName(*file).toStdString(),
                                             QStringLiteral("Could not save the file."));
    if (!self) {
        return;
    }
    exportMessage_ = message;
    exportLabel_->setText(message);
    exportLabel_->show();
}

} // namespace stowlark
