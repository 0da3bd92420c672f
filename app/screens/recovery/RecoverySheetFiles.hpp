#pragma once

#include <filesystem>
#include <optional>

namespace stowlark {

struct RecoverySheet;

/// RecoverySheetFiles writes the recovery sheet's PDF, which holds the password in the clear:
/// always readable by its owner only.
namespace RecoverySheetFiles {

/// save writes the sheet's PDF to the path the user chose, replacing any file there, readable
/// by its owner only. Throws when the PDF cannot be made or written.
void save(const RecoverySheet& sheet, const std::filesystem::path& path);

} // namespace RecoverySheetFiles

/// PrintCopy is the copy of a recovery sheet handed to the default PDF viewer for printing: one
/// file, replaced by each print, in a folder of its own that only the owner can open under the
/// temporary folder. The folder and the file are removed when the PrintCopy goes.
class PrintCopy {
public:
    explicit PrintCopy(std::filesystem::path temporaryFolder);
    ~PrintCopy();
    PrintCopy(const PrintCopy&) = delete;
    PrintCopy& operator=(const PrintCopy&) = delete;

    /// write makes the private folder on first use and writes the sheet's PDF into it as
    /// "Stowlark recovery sheet.pdf"; returns that file. Throws when either fails.
    std::filesystem::path write(const RecoverySheet& sheet);

    /// folder is the private folder once made.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

private:
    std::filesystem::path temporaryFolder_;
    std::optional<std::filesystem::path> folder_;
};

} // namespace stowlark
