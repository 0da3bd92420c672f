/*
 * Checks how a recovery sheet becomes a PDF on disk. RecoverySheetFiles::save writes the sheet to
 * a chosen path with owner-only permissions and replaces any file already there. PrintCopy keeps
 * one private folder under the temporary directory it is given. It makes that folder on its first
 * write, rewrites the same file on each later write, and deletes the folder when the copy is
 * destroyed. Each test reads the PDF back through the test PDF reader to prove the password and
 * location reach the page. The first write also sweeps away stale print folders.
 */
#include "app/screens/recovery/RecoverySheetFiles.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "setup/password/RecoverySheet.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

// A fixed sheet with `createdAt` left at its default value. Its password and location are the
// strings the tests later search for in the PDF text.
RecoverySheet sampleSheet() {
    return {.repositoryName = "Garage disk",
            .backendKind = "Local folder",
            .resticLocation = "/media/a/Garage",
            .password = "plum-anchor-7Q4x-river",
            .createdAt = {},
            .resticVersion = "0.19.1",
            .hostName = "garage-pc"};
}

// Returns only the permission bits: masking with 07777 drops the file-type bits, so a result
// compares directly against 0600 or 0700. A failed `stat` records a test failure but still returns
// the zeroed mode.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Reads at most 10,000,000 bytes and joins the text of every page with no separator, so one `find`
// searches the whole document.
std::string pdfText(const std::filesystem::path& path) {
    const auto bytes = readWholeFile(path, 10'000'000);
    std::string text;
    for (const auto& page : test::pdfPageTexts({bytes.begin(), bytes.end()})) {
        text += page;
    }
    return text;
}

TEST(RecoverySheetFilesTest, SavesThePdfReadableByItsOwnerOnlyReplacingAnyFile) {
    const test::TemporaryFolder folder;
    const auto path = folder / "Stowlark recovery sheet — Garage disk.pdf";
    // The older file starts readable by everyone (0644), so the 0600 check below proves that save
    // sets the mode rather than keeping the one it found.
    test::writeFile(path, "an older file");
    ::chmod(path.c_str(), 0644);
    RecoverySheetFiles::save(sampleSheet(), path);
    EXPECT_EQ(modeOf(path), 0600);
    const auto text = pdfText(path);
    EXPECT_NE(text.find("plum-anchor-7Q4x-river"), std::string::npos);
    EXPECT_NE(text.find("/media/a/Garage"), std::string::npos);
}

TEST(RecoverySheetFilesTest, SavingIntoAMissingFolderThrows) {
    const test::TemporaryFolder folder;
    // save makes no missing parent folder for you; it reports the failure by throwing.
    EXPECT_ANY_THROW(RecoverySheetFiles::save(sampleSheet(), folder / "missing" / "sheet.pdf"));
}

TEST(RecoverySheetFilesTest, PrintCopyIsPrivateReplacedByEachPrintAndRemovedAfterwards) {
    const test::TemporaryFolder temporary;
    std::filesystem::path first;
    std::filesystem::path folder;
    {
        PrintCopy copy(temporary.path());
        // No folder exists until the first write.
        EXPECT_FALSE(copy.folder());
        first = copy.write(sampleSheet());
        ASSERT_TRUE(copy.folder());
        folder = *copy.folder();
        EXPECT_EQ(folder.parent_path(), temporary.path());
        EXPECT_EQ(first.parent_path(), folder);
        EXPECT_EQ(first.filename(), "Stowlark recovery sheet.pdf");
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(first), 0600);
        EXPECT_NE(pdfText(first).find("plum-anchor-7Q4x-river"), std::string::npos);

        auto other = sampleSheet();
        other.password = "second-password-here";
        // A second write returns the same path and replaces the content, and the folder still
        // holds exactly one entry.
        EXPECT_EQ(copy.write(other), first);
        EXPECT_NE(pdfText(first).find("second-password-here"), std::string::npos);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
    // Leaving the block destroys the copy, and its destructor takes the whole folder with it.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(RecoverySheetFilesTest, TheFirstPrintRemovesPrintFoldersLeftBehindLongAgo) {
    const test::TemporaryFolder temporary;
    const auto ageBy = [](const std::filesystem::path& path, std::chrono::hours age) {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
    };
    // Four candidates for the sweep. A matching folder aged two hours is removed. A fresh matching
    // folder is kept because another running copy may still use it. An old folder with a different
    // prefix is kept. A symlink with the matching name is neither removed nor followed into its
    // target.
    const auto crashed = temporary / "stowlark-print-AAAAAA";
    test::writeFile(crashed / "Stowlark recovery sheet.pdf", "an old password");
    ageBy(crashed, std::chrono::hours(2));
    const auto inUse = temporary / "stowlark-print-BBBBBB"; // another running copy's
    test::writeFile(inUse / "Stowlark recovery sheet.pdf", "a fresh password");
    const auto unrelated = temporary / "other-print-CCCCCC";
    std::filesystem::create_directories(unrelated);
    ageBy(unrelated, std::chrono::hours(2));
    const auto elsewhere = temporary / "elsewhere";
    test::writeFile(elsewhere / "keep.txt", "kept");
    // The link points at a real folder holding a file, so the checks can show that the sweep
    // deleted nothing through the link.
    const auto link = temporary / "stowlark-print-DDDDDD";
    std::filesystem::create_directory_symlink(elsewhere, link);

    PrintCopy copy(temporary.path());
    copy.write(sampleSheet());
    EXPECT_FALSE(std::filesystem::exists(crashed));
    EXPECT_TRUE(std::filesystem::exists(inUse / "Stowlark recovery sheet.pdf"));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(*copy.folder()));
}

TEST(RecoverySheetFilesTest, PrintCopyThrowsWhenItsFolderCannotBeMade) {
    const test::TemporaryFolder temporary;
    // The parent folder does not exist, so the folder cannot be made: write throws and `folder()`
    // stays empty.
    PrintCopy copy(temporary / "missing");
    EXPECT_ANY_THROW(copy.write(sampleSheet()));
    EXPECT_FALSE(copy.folder());
}

} // namespace
} // namespace stowlark
