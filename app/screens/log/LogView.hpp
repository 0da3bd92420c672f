#pragma once

#include "core/history/HistoryRecords.hpp"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stowlark {

class AppModel;
class RowList;
class FileDialogs;

/// LogView is the Log screen: the application log filtered by level, newest first, reloaded
/// whenever the model changes, and the export of the redacted diagnostics report.
class LogView : public QWidget {
    Q_OBJECT
public:
    /// LogView starts at the level info, asks the chooser where to save a report.
    LogView(AppModel& model, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~LogView() override;

    /// reloadEntries reads the newest lines of the chosen level or above.
    void reloadEntries();
    /// exportDiagnostics saves the diagnostics report where the user chooses.
    void exportDiagnostics();

    const std::vector<LogEntry>& entries() const { return entries_; }
    LogLevel minimumLevel() const { return minimumLevel_; }
    QComboBox* levelPicker() const { return picker_; }
    std::optional<QString> exportMessage() const { return exportMessage_; }

private:
    void showEntries();

    AppModel& model_;
    FileDialogs& dialogs_;
    LogLevel minimumLevel_ = LogLevel::info;
    std::vector<LogEntry> entries_;
    std::optional<QString> exportMessage_;
    QComboBox* picker_;
    RowList* list_;
    QLabel* exportLabel_;
};

} // namespace stowlark
