#pragma once

#include "app/screens/sources/ScheduleChoice.hpp"
#include "core/model/Identifiers.hpp"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;

namespace stowlark {

class AppModel;
class FileDialogs;
class ToolbarPage;
struct SourceSet;

/// SourcesScreen is the section "What to back up": the folders of every source set with their
/// schedule, the folders added and removed, notes on cloud-synced folders and missing disk
/// access, and what is always left out. It owns no data; it is drawn again whenever what it
/// shows of the model changes.
class SourcesScreen : public QWidget {
    Q_OBJECT

public:
    /// SourcesScreen asks for the folders to add through the dialogs.
    SourcesScreen(AppModel& model, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~SourcesScreen() override;

    /// chooseFolders asks for folders and adds them to the first source set, creating one
    /// when there is none.
    void chooseFolders();

    /// errorAlert is the alert "Could not save" while it is shown, or null.
    QMessageBox* errorAlert() const;
    const QSet<QString>& expandedCategories() const { return expandedCategories_; }

private:
    struct Drawn;

    void modelChanged();
    void draw();
    QWidget* sourceSetSection(const SourceSet& set);
    QWidget* folderRow(const std::string& path, const SourceSetID& set);
    QWidget* scheduleRow(const SourceSet& set);
    void chooseSchedule(const SourceSetID& set, ScheduleChoice choice);
    /// showError shows the text in the alert "Could not save"; nothing closes it.
    void showError(std::optional<std::string> errorMessage);

    /// focusRow gives the focus to the shown row of the folder, if there is one.
    bool focusRow(const std::string& path);

    AppModel& model_;
    FileDialogs& dialogs_;
    ToolbarPage* page_;
    std::unique_ptr<Drawn> drawn_;
    bool drawQueued_ = false;
    QSet<QString> expandedCategories_;
    QPointer<QMessageBox> alert_;
    /// added_ is the folder just added, whose row takes the focus once it is drawn.
    std::optional<std::string> added_;
};

} // namespace stowlark
