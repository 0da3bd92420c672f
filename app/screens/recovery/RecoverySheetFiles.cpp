#include "app/screens/recovery/RecoverySheetFiles.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "setup/documents/RecoveryDocument.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace stowlark {

namespace {

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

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

} // namespace stowlark
