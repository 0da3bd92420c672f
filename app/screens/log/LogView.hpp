#pragma once

#include "core/history/HistoryRecords.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListView;

namespace stowlark {

class AppModel;
class BackgroundWork;
class FileDialogs;
class LogEntriesModel;

/// LogView is the Log screen: the application log filtered by level, newest first, with the
/// lines written since added whenever the model changes, and the export of the redacted
/// diagnostics report.
class LogView : public QWidget {
    Q_OBJECT
public:
    /// LogView starts at the level info, asks the chooser where to save a report.
    LogView(AppModel& model, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~LogView() override;

    /// readsLevel is whether the lines of the level chosen are being read, off the GUI thread: at
    /// opening, until the list shows them, and after each choice, while the lines shown stay.
    bool readsLevel() const { return levelReading_ != 0; }
    /// addNewEntries adds the lines of the chosen level or above written since the newest shown.
    void addNewEntries();
    /// exportDiagnostics saves the diagnostics report where the user chooses.
    void exportDiagnostics();

    const std::vector<LogEntry>& entries() const;
    /// entriesList is the list of the lines, entriesModel its rows.
    QListView* entriesList() const { return list_; }
    LogEntriesModel* entriesModel() const { return entries_; }
    LogLevel minimumLevel() const { return minimumLevel_; }
    QComboBox* levelPicker() const { return picker_; }
    std::optional<QString> exportMessage() const { return exportMessage_; }

signals:
    /// levelShown tells that the lines of the level last chosen, or at opening of the first
    /// level, are shown.
    void levelShown();

private:
    /// readEntries reads the newest lines of the chosen level or above on a thread of its own
    /// and shows them in place of those shown.
    void readEntries();

    AppModel& model_;
    FileDialogs& dialogs_;
    LogLevel minimumLevel_ = LogLevel::info;
    std::optional<QString> exportMessage_;
    QComboBox* picker_;
    LogEntriesModel* entries_;
    QListView* list_;
    /// reading_ stands in the list's place until the first lines are read.
    QPointer<QWidget> reading_;
    QLabel* exportLabel_;
    std::unique_ptr<BackgroundWork> work_;
    /// levelReading_ is the number of the level's reading under way, 0 when none is; a reading
    /// overtaken by a later choice is dropped.
    std::uint64_t levelReading_ = 0;
    std::uint64_t levelReadings_ = 0;
};

} // namespace stowlark
