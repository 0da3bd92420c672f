#pragma once

#include <chrono>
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
/// temporary folder. The folder and the file are removed when the PrintCopy goes; the first
/// print also removes such folders of this user that a previous run left behind.
class PrintCopy {
public:
    /// staleAfter is how long a print folder stays untouched before it counts as left behind,
    /// so that a folder another running copy of the program is using is left alone.
    static constexpr std::chrono::hours staleAfter{1};

    explicit PrintCopy(std::filesystem::path temporaryFolder);
    ~PrintCopy();
    PrintCopy(const PrintCopy&) = delete;
    PrintCopy& operator=(const PrintCopy&) = delete;

    /// write makes the private folder on first use, removing stale ones, and writes the sheet's PDF
    /// into it as "Stowlark recovery sheet.pdf"; returns that file. Throws when either fails.
    std::filesystem::path write(const RecoverySheet& sheet);

    /// folder is the private folder once made.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

private:
    std::filesystem::path temporaryFolder_;
    std::optional<std::filesystem::path> folder_;
};

/// applicationPrintCopy is the print copy of the running application, in the temporary folder:
/// it outlives the screens that print, since the viewer opens the file later, and goes with
/// the application.
PrintCopy& applicationPrintCopy();

} // namespace stowlark
