#include "app/screens/kit/ExportedFile.hpp"

#include "core/configuration/AtomicFile.hpp"

namespace stowlark {

QString saveExportedFile(std::string_view bytes, const std::filesystem::path& file,
                         const QString& failure) {
    try {
        // Exports name the user's destinations: they are written for their owner alone, and
        // through a new file, so that a link planted at the chosen name is replaced, not
        // followed.
        writeFileAtomically(file, bytes);
    } catch (const std::exception&) {
        return failure;
    }
    return QStringLiteral("Saved to ") + QString::fromStdString(file.filename().string()) +
           QStringLiteral(".");
}

} // namespace stowlark
