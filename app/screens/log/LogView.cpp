#include "app/screens/log/LogView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/ExportedFile.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/RowList.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/log/LogContent.hpp"
#include "core/system/Clock.hpp"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stowlark {

namespace {

QFont monospacedCaption(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(QFontInfo(textFont(base, TextStyle::caption)).pixelSize());
    return font;
}

QWidget* logRowWidget(const LogEntry& entry) {
    const LogRow content = logRow(entry);
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString(entry.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(10);
    auto* time = new KitLabel(content.time, TextStyle::caption, {}, Foreground::secondary);
    time->setFont(monospacedCaption(time->font()));
    layout->addWidget(time, 0, Qt::AlignTop);
    auto* level =
        content.isError
            ? new KitLabel(content.level, TextStyle::caption, {}, tint(HealthState::failed))
            : new KitLabel(content.level, TextStyle::caption, {}, Foreground::secondary);
    level->setObjectName(QStringLiteral("level"));
    level->setFont(monospacedCaption(level->font()));
    level->setFixedWidth(62);
    layout->addWidget(level, 0, Qt::AlignTop);
    auto* message = new KitLabel(content.message, TextStyle::callout);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message, 1, Qt::AlignTop);
    markAsListItem(row, content.accessibleLabel);
    return row;
}

} // namespace

LogView::LogView(AppModel& model, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs) {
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
            reloadEntries();
        }
    });
    header->addWidget(picker_);
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(new Divider);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("logEntries"));
    // The entries are the list and the list is the stop: its rows are reached by the arrow
    // keys, and keys it leaves unused scroll the area around it, which is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    list_ = new RowList(QStringLiteral("Log entries"), *scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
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

    reloadEntries();
    // The model announces a change before the log has it; the reload waits for the next pass.
    connect(&model_, &AppModel::stateChanged, this, &LogView::reloadEntries, Qt::QueuedConnection);
}

LogView::~LogView() = default;

void LogView::reloadEntries() {
    auto entries = logEntriesShown(model_.history(), minimumLevel_);
    // A running backup announces each step of its progress; the rows are laid out again only
    // when the lines changed.
    if (entries == entries_) {
        return;
    }
    entries_ = std::move(entries);
    showEntries();
}

void LogView::showEntries() {
    std::vector<QWidget*> rows;
    for (const LogEntry& entry : entries_) {
        rows.push_back(logRowWidget(entry));
    }
    list_->setRows(rows);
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
