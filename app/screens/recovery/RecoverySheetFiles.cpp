#include "app/screens/recovery/RecoverySheetFiles.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/documents/RecoveryDocument.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace stowlark {

namespace {

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// removeStaleFolders removes the print folders of this user under `temporaryFolder` that have
/// not been touched for a while: copies of a password that a crash or a kill left behind.
void removeStaleFolders(const std::filesystem::path& temporaryFolder) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(temporaryFolder, error)) {
        if (!entry.path().filename().string().starts_with("stowlark-print-")) {
            continue;
        }
        struct stat info {};
        // Never follow a link, and never touch another user's folder.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored;
        const auto modified = std::filesystem::last_write_time(entry.path(), ignored);
        if (!ignored && now - modified > PrintCopy::staleAfter) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

/// PrintCopyOwner keeps the application's print copy until the application goes.
class PrintCopyOwner : public QObject {
public:
    explicit PrintCopyOwner(QObject* application)
        : QObject(application), copy(UserFolders::temporary()) {}
    PrintCopy copy;
};

} // namespace

void RecoverySheetFiles::save(const RecoverySheet& sheet, const std::filesystem::path& path) {
    writeFileAtomically(path, asText(RecoveryDocument::recoverySheetPDF(sheet)), 0600);
}

PrintCopy::PrintCopy(std::filesystem::path temporaryFolder)
    : temporaryFolder_(std::move(temporaryFolder)) {}

PrintCopy::~PrintCopy() {
    if (folder_) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder_, ignored);
    }
}

std::filesystem::path PrintCopy::write(const RecoverySheet& sheet) {
    const auto pdf = RecoveryDocument::recoverySheetPDF(sheet);
    if (!folder_) {
        removeStaleFolders(temporaryFolder_);
        // mkdtemp makes the folder 0700 under a name nobody can guess or plant beforehand.
        std::string pattern = (temporaryFolder_ / "stowlark-print-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        folder_ = pattern;
    }
    const auto file = *folder_ / "Stowlark recovery sheet.pdf";
    writeFileAtomically(file, asText(pdf), 0600);
    return file;
}

PrintCopy& applicationPrintCopy() {
    static QPointer<PrintCopyOwner> owner;
    if (!owner) {
        owner = new PrintCopyOwner(QCoreApplication::instance());
    }
    return owner->copy;
}

} // namespace stowlark
