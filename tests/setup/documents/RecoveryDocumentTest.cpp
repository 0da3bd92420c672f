/*
 * Checks the blocks and PDFs that RecoveryDocument builds from a RecoverySheet or a Repository,
 * and the shell commands it prints for restoring without the program. The fixture pins ICU's
 * locale and time zone so dates format the same everywhere. It supplies one sheet and one
 * local-folder repository that share a location whose apostrophe, space and non-ASCII letter
 * exercise shell quoting. restoreSection is the expected restore-without-Stowlark block list,
 * which must appear unchanged at the end of the recovery sheet and after its heading in the full
 * instructions. The last test runs the printed commands through sh and reads back what they
 * produced.
 */
#include "setup/documents/RecoveryDocument.hpp"

#include "core/text/ShellQuoting.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace stowlark {
namespace {

using Block = PDFComposer::Block;

// The apostrophe forces the single-quote escape seen in exportLine; the space and the ü check that
// nothing else gets escaped.
const std::string location = "/media/me/Tom's Bücher/Stowlark";
// POSIX single quotes cannot hold an apostrophe, so each one becomes '\'' : close the quote, an
// escaped apostrophe, reopen the quote.
const std::string exportLine = "export RESTIC_REPOSITORY='/media/me/Tom'\\''s Bücher/Stowlark'";
// Carries an apostrophe and a space, so --host must pass it quoted as a single word.
const std::string hostName = "Tom's laptop";
const std::string restoreLine =
    "restic restore latest --host 'Tom'\\''s laptop' --target ~/Restored";

/// Pins ICU's locale and time zone so that dates are known.
class RecoveryDocumentTest : public ::testing::Test {
protected:
    // Held for the fixture's lifetime so every test in the suite formats dates under the same
    // locale and zone.
    test::PinnedLocale pinned;
    // Values follow the order in which the sheet's blocks show them: name, the Where label,
    // location, password, creation time, restic version and host.
    static RecoverySheet sheet() {
        return {"Photos",
                "Folder",
                location,
                "ACDE-FGHJ-KMNP-QRTU-VWXY-3467",
                dateFromUnixSeconds(1781100000),
                "0.14.0",
                hostName};
    }
    // Same location as sheet(), as a local folder, for the full-machine instructions.
    static Repository repository() {
        Repository made;
        made.name = "Photos";
        made.backend = RepositoryBackend::localFolder(location);
        return made;
    }
};

// Shared by both documents. Its --include command continues with a backslash, a newline and an
// indent, whereas restoreCommands joins the same option with a single space.
std::vector<Block> restoreSection() {
    return {
        Block::body("This is a standard restic repository (restic 0.14.0, "
                    "https://restic.readthedocs.io)."),
        Block::body("1. Install restic:"),
        Block::monospaced("sudo apt install restic"),
        Block::body("2. Point it at the backup:"),
        Block::monospaced(exportLine),
        Block::body("3. See what is there. It will ask for the password from the recovery sheet. "
                    "Each computer's versions are listed under its own name, in the Host column:"),
        Block::monospaced("restic snapshots"),
        Block::body("4. Restore everything this computer (“Tom's laptop”) last backed up into a "
                    "new folder:"),
        Block::monospaced(restoreLine),
        Block::body("Or just one folder from inside the snapshot:"),
        Block::monospaced(restoreLine + " \\\n    --include /path/inside/the/snapshot"),
        Block::body("For another computer's versions, put its name from the Host column after "
                    "--host; for an older version, put its ID from the list in place of latest."),
    };
}

// Checks the size first with ASSERT so the loop never reads past actual; each mismatch is reported
// with a 1-based block number.
void expectBlocks(const std::vector<Block>& actual, const std::vector<Block>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "block " << i + 1;
    }
}

// Compares the whole list, so any added, dropped or reordered block fails.
TEST_F(RecoveryDocumentTest, TheRecoverySheetHoldsExactlyItsBlocks) {
    std::vector<Block> expected = {
        Block::title("Stowlark recovery sheet"),
        Block::body("Keep this somewhere safe and away from the computer it protects. Anyone who "
                    "has this sheet and access to the destination can read your files. Anyone who "
                    "does not have it cannot — not you, not us, not anyone."),
        Block::rule(),
        Block::heading("This backup"),
        Block::body("Name:  Photos"),
        Block::body("Where: Folder"),
        Block::monospaced(location),
        Block::body("Created: June 10, 2026 at 2:00\u202FPM"),
        Block::heading("Password"),
        Block::monospaced("ACDE-FGHJ-KMNP-QRTU-VWXY-3467"),
        Block::body("There is no reset. If this password is lost, the backup cannot be opened, by "
                    "anybody, ever. That is what makes it safe to store your files somewhere you "
                    "do not control."),
        Block::heading("Restoring without Stowlark"),
    };
    // The sheet ends with the shared restore section directly after its heading.
    for (auto& block : restoreSection()) {
        expected.push_back(block);
    }
    expectBlocks(RecoveryDocument::recoverySheetBlocks(sheet()), expected);
}

TEST_F(RecoveryDocumentTest, TheRecoverySheetPdfCarriesItsInformationAndText) {
    const auto pdf = RecoveryDocument::recoverySheetPDF(sheet());
    const auto info = test::pdfInformation(pdf);
    // The metadata title joins title and repository name with an em dash, while the page text
    // checked below uses a middle dot.
    EXPECT_EQ(info.title, "Stowlark recovery sheet — Photos");
    EXPECT_EQ(info.author, "Stowlark");
    EXPECT_EQ(info.subject, "Repository password and restore instructions");
    std::string text;
    // Pages are joined without separators, so each search covers the whole document.
    for (const auto& page : test::pdfPageTexts(pdf)) {
        text += page;
    }
    EXPECT_NE(text.find("ACDE-FGHJ-KMNP-QRTU-VWXY-3467"), std::string::npos);
    EXPECT_NE(text.find("Stowlark recovery sheet · Photos"), std::string::npos);
    // The quoted export line survives text extraction with its '\'' escape intact.
    EXPECT_NE(text.find("Tom'\\''s Bücher"), std::string::npos);
}

// Block positions are fixed. With no folders, index 6 is the "No folders" sentence and 7 the "You
// will need" heading. Three folders take indices 7 to 9 and push the snapshot sentence to 10.
TEST_F(RecoveryDocumentTest, TheInstructionsListFoldersAndTheLatestSnapshot) {
    // A later time than the sheet's creation, used as the printing time.
    const auto now = dateFromUnixSeconds(1781200000);
    const auto noFolders = RecoveryDocument::fullRestoreInstructionsBlocks(
        repository(), {}, std::nullopt, hostName, "0.14.0", now);
    EXPECT_EQ(noFolders[0], Block::title("How to restore this computer"));
    EXPECT_EQ(noFolders[1], Block::body("Printed June 11, 2026 at 5:46\u202FPM by Stowlark 1.0.0. "
                                        "Keep this with the recovery sheet that carries the "
                                        "password."));
    // The folder lies in a removable disk's volume, whatever is mounted on this machine.
    EXPECT_EQ(noFolders[4], Block::body("Destination: Photos — External disk"));
    EXPECT_EQ(noFolders[6], Block::body("No folders are currently configured."));
    EXPECT_EQ(noFolders[7], Block::heading("You will need"));

    // Only id and time are set here, so shortID is left empty.
    ResticSnapshot snapshot;
    snapshot.id = "0123456789abcdef";
    snapshot.time = dateFromUnixSeconds(1781100000);
    const auto withFolders = RecoveryDocument::fullRestoreInstructionsBlocks(
        repository(), {"/home/a", "/srv/b", "/c"}, snapshot, hostName, "0.14.0", now);
    EXPECT_EQ(withFolders[6], Block::body("Folders:"));
    EXPECT_EQ(withFolders[7], Block::bullet("/home/a"));
    EXPECT_EQ(withFolders[9], Block::bullet("/c"));
    // With no shortID the sentence shows the first eight characters of the id: "0123456789abcdef"
    // gives "01234567".
    EXPECT_EQ(withFolders[10],
              Block::body("Most recent snapshot at the time of printing: 01234567, "
                          "June 10, 2026 at 2:00\u202FPM."));
    // A set shortID is shown as it is. With no folders, the snapshot sentence takes index 7, where
    // the heading stood when no snapshot was given.
    snapshot.shortID = "abc";
    EXPECT_EQ(RecoveryDocument::fullRestoreInstructionsBlocks(repository(), {}, snapshot, hostName,
                                                              "0.14.0", now)[7],
              Block::body("Most recent snapshot at the time of printing: abc, June 10, 2026 at "
                          "2:00\u202FPM."));

    // The short version names the program's own way back in, as its screens word it.
    const auto shortVersion =
        std::find(noFolders.begin(), noFolders.end(), Block::heading("The short version"));
    ASSERT_NE(shortVersion, noFolders.end());
    EXPECT_EQ(*(shortVersion + 1),
              Block::body("Install Stowlark on the new computer and choose “Restore from an "
                          "existing backup…” when it starts (on a computer already set up: “Add "
                          "destination” under “Where it's kept”). Choose this backup's folder or "
                          "disk, enter the password from the recovery sheet, and use Restore. If "
                          "the new computer backs up into this backup as well (when “Back up this "
                          "computer’s home folder into this backup too” is left ticked, and "
                          "always on a computer already set up), it adds its own versions under "
                          "its own name beside this computer's, and Stowlark checks the backup "
                          "from then on; otherwise Stowlark leaves the backup alone until you ask "
                          "it for something. Nothing already in the backup is changed or "
                          "removed."));

    // The section follows its heading without one of its own, and the notes claim nothing
    // that restic restore does not keep.
    const auto heading = std::find(noFolders.begin(), noFolders.end(),
                                   Block::heading("If Stowlark is not available"));
    ASSERT_NE(heading, noFolders.end());
    const auto section = restoreSection();
    // std::equal walks the section from the block after the heading, so nothing may sit between
    // them.
    EXPECT_TRUE(std::equal(section.begin(), section.end(), heading + 1));
    // The casts turn the section's size into the iterator's signed difference type; Notes must
    // come right after the section's last block.
    EXPECT_EQ(*(heading + 1 + static_cast<long>(section.size())), Block::heading("Notes"));
    EXPECT_EQ(*(heading + 2 + static_cast<long>(section.size())),
              Block::bullet("Restic writes into the folder you name with --target and can replace "
                            "files that are already there; give it a new, empty one."));

    const auto info = test::pdfInformation(RecoveryDocument::fullRestoreInstructionsPDF(
        repository(), {}, std::nullopt, hostName, "0.14.0", now));
    EXPECT_EQ(info.title, "How to restore this computer — Photos");
    EXPECT_EQ(info.subject, "Full-machine restore instructions");
}

// Checks the five command lines, then runs two of them through sh to prove their quoting.
TEST_F(RecoveryDocumentTest, TheCommandsWorkWhenPastedIntoAShell) {
    const auto commands = RecoveryDocument::restoreCommands(location, hostName);
    // Index 4 is index 3 plus the --include option joined by one space.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0], "sudo apt install restic");
    EXPECT_EQ(commands[1], exportLine);
    EXPECT_EQ(commands[3], restoreLine);
    EXPECT_EQ(commands[4], restoreLine + " --include /path/inside/the/snapshot");

    // A stand-in restic prints the words the shell hands it: the restore names this computer
    // whole, apostrophe and space included.
    const test::TemporaryFolder folder;
    // Quotes each output path, since the temporary folder's path may itself need quoting.
    const auto out = [&](const char* name) { return shellSingleQuoted((folder / name).string()); };
    // The script runs the export line and writes $RESTIC_REPOSITORY to one file. It then defines a
    // shell function named restic, which a simple command name reaches before any program on PATH,
    // and that function writes each argument on its own line. Last, it runs the restore line.
    test::writeFile(folder / "script.sh", commands[1] + "\nprintf '%s' \"$RESTIC_REPOSITORY\" > " +
                                              out("location") +
                                              "\nrestic() { printf '%s\\n' \"$@\" > " +
                                              out("words") + "; }\n" + commands[3] + "\n");
    // A fixed HOME makes the ~ in --target expand to a known path.
    const auto command = "HOME=/home/tom sh " + shellSingleQuoted((folder / "script.sh").string());
    // A nonzero status means sh or the script failed, so the file checks below are skipped.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(test::readFile(folder / "location"), location);
    // Six separate lines show the host reached restic as one word and the shell expanded ~ before
    // restic saw it.
    EXPECT_EQ(test::readFile(folder / "words"),
              "restore\nlatest\n--host\nTom's laptop\n--target\n/home/tom/Restored\n");
}

} // namespace
} // namespace stowlark
