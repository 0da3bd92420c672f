/*
 * Opens Qt's modal save dialog in the home folder with the proposed name, and turns the chosen
 * text into a path; an empty answer means cancelled.
 */
#include "app/screens/kit/SaveLocationChooser.hpp"

#include <QDir>
#include <QFileDialog>

namespace stowlark {

std::optional<std::filesystem::path>
DialogSaveLocationChooser::chooseLocation(QWidget* parent, const Request& request) {
    const QString proposed = QDir::home().filePath(request.proposedName);
    const QString chosen =
        QFileDialog::getSaveFileName(parent, QString(), proposed, request.nameFilter);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.toStdString());
}

} // namespace stowlark
