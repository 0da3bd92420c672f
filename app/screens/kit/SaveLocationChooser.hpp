#pragma once

#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace stowlark {

/// SaveLocationChooser asks the user where to save a file; tests answer it without showing a
/// dialog.
class SaveLocationChooser {
public:
    /// Request is what the chooser proposes: the file's name and, when given, the one kind of
    /// file it allows, as a name filter such as "PDF document (*.pdf)".
    struct Request {
        QString proposedName;
        QString nameFilter;
    };

    virtual ~SaveLocationChooser() = default;

    /// chooseLocation runs the chooser modally over the parent and returns the chosen file's
    /// path; nothing when it was cancelled.
    virtual std::optional<std::filesystem::path> chooseLocation(QWidget* parent,
                                                                const Request& request) = 0;
};

/// DialogSaveLocationChooser is Qt's own save dialog, which asks before it replaces a file.
class DialogSaveLocationChooser final : public SaveLocationChooser {
public:
    std::optional<std::filesystem::path> chooseLocation(QWidget* parent,
                                                        const Request& request) override;
};

} // namespace stowlark
