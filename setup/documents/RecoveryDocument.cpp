/*
 * Composes two printable documents as lists of PDFComposer blocks and renders them with
 * PDFComposer::render, each with three texts of document information and a one-line label naming
 * the repository. The recovery sheet carries the password; the full restore instructions carry no
 * password and point the reader to the sheet. Both take their restic steps from
 * appendRestoreSection, so they print the same commands. restoreCommands returns those commands as
 * plain strings in the same order.
 */
#include "setup/documents/RecoveryDocument.hpp"

#include "core/text/ShellQuoting.hpp"
#include "setup/documents/DocumentDates.hpp"

namespace stowlark::RecoveryDocument {

namespace {

using Block = PDFComposer::Block;

// Shared by the printed steps and restoreCommands, so the on-screen and printed install lines
// cannot drift apart.
constexpr const char* installCommand = "sudo apt install restic";
// A placeholder the reader replaces with a real path; it is only ever appended after a full
// restore command.
constexpr const char* includeOption = "--include /path/inside/the/snapshot";

// The location is shell-quoted so that a path with spaces or shell characters pastes as a single
// word.
std::string exportCommand(const std::string& location) {
    return "export RESTIC_REPOSITORY=" + shellSingleQuoted(location);
}

// restoreCommand names the computer: once another computer backs up into the same backup,
// restic's "latest" alone is that computer's newest version, not this one's.
std::string restoreCommand(const std::string& hostName) {
    // The ~ in --target stays unquoted so the shell expands it to the home folder; only the host
    // name is quoted.
    return "restic restore latest --host " + shellSingleQuoted(hostName) + " --target ~/Restored";
}

// includeHeading is false when the caller has already pushed a heading of its own, as the full
// instructions do just before calling this.
void appendRestoreSection(std::vector<Block>& blocks, const std::string& location,
                          const std::string& hostName, const std::string& resticVersion,
                          bool includeHeading) {
    if (includeHeading) {
        blocks.push_back(Block::heading("Restoring without Stowlark"));
    }
    blocks.push_back(Block::body("This is a standard restic repository (restic " + resticVersion +
                                 ", https://restic.readthedocs.io)."));
    blocks.push_back(Block::body("1. Install restic:"));
    blocks.push_back(Block::monospaced(installCommand));
    blocks.push_back(Block::body("2. Point it at the backup:"));
    blocks.push_back(Block::monospaced(exportCommand(location)));
    blocks.push_back(
        Block::body("3. See what is there. It will ask for the password from the recovery sheet. "
                    "Each computer's versions are listed under its own name, in the Host "
                    "column:"));
    blocks.push_back(Block::monospaced("restic snapshots"));
    // The host name appears here and in the command below, so the reader can match it against the
    // Host column from step 3.
    blocks.push_back(Block::body("4. Restore everything this computer (“" + hostName +
                                 "”) last backed up into a new folder:"));
    blocks.push_back(Block::monospaced(restoreCommand(hostName)));
    blocks.push_back(Block::body("Or just one folder from inside the snapshot:"));
    // The backslash-newline continues the command on a second line, so the printed block stays
    // narrow but still pastes as one command.
    blocks.push_back(Block::monospaced(restoreCommand(hostName) + " \\\n    " + includeOption));
    blocks.push_back(Block::body("For another computer's versions, put its name from the Host "
                                 "column after --host; for an older version, put its ID from the "
                                 "list in place of latest."));
}

} // namespace

// The password goes in as a monospaced block of its own, so whoever holds these blocks or the
// rendered PDF holds the secret.
std::vector<Block> recoverySheetBlocks(const RecoverySheet& sheet) {
    std::vector<Block> blocks = {
        Block::title("Stowlark recovery sheet"),
        Block::body("Keep this somewhere safe and away from the computer it protects. Anyone who "
                    "has this sheet and access to the destination can read your files. Anyone who "
                    "does not have it cannot — not you, not us, not anyone."),
        Block::rule(),
        Block::heading("This backup"),
        Block::body("Name:  " + sheet.repositoryName),
        Block::body("Where: " + sheet.backendKind),
        Block::monospaced(sheet.resticLocation),
        Block::body("Created: " + formatLongDateShortTime(sheet.createdAt)),
        Block::heading("Password"),
        Block::monospaced(sheet.password),
        Block::body("There is no reset. If this password is lost, the backup cannot be opened, by "
                    "anybody, ever. That is what makes it safe to store your files somewhere you "
                    "do not control."),
    };
    // The sheet has no heading of its own before this section, so the section brings its own.
    appendRestoreSection(blocks, sheet.resticLocation, sheet.hostName, sheet.resticVersion, true);
    return blocks;
}

// Any PDFComposer::ComposerError from render is not caught here and reaches the caller.
std::vector<std::uint8_t> recoverySheetPDF(const RecoverySheet& sheet) {
    return PDFComposer::render(recoverySheetBlocks(sheet),
                               {"Stowlark recovery sheet — " + sheet.repositoryName, "Stowlark",
                                "Repository password and restore instructions"},
                               "Stowlark recovery sheet · " + sheet.repositoryName);
}

std::vector<Block> fullRestoreInstructionsBlocks(
    const Repository& repository, const std::vector<std::string>& sourcePaths,
    const std::optional<ResticSnapshot>& latestSnapshot, const std::string& hostName,
    const std::string& resticVersion, Date now) {
    // Computed once so the block under the destination and the export command in the restore
    // section show the same location.
    const auto location = repository.backend.resticLocation();
    std::vector<Block> blocks = {
        Block::title("How to restore this computer"),
        Block::body("Printed " + formatLongDateShortTime(now) +
                    " by Stowlark 1.0.0. Keep this with the recovery sheet that carries the "
                    "password."),
        Block::rule(),
        Block::heading("What is backed up"),
        Block::body("Destination: " + repository.name + " — " + repository.backend.kindName()),
        Block::monospaced(location),
    };
    // With no folders configured, a sentence replaces the list, so the section never ends on a
    // bare "Folders:".
    if (sourcePaths.empty()) {
        blocks.push_back(Block::body("No folders are currently configured."));
    } else {
        blocks.push_back(Block::body("Folders:"));
        for (const auto& path : sourcePaths) {
            blocks.push_back(Block::bullet(path));
        }
    }
    if (latestSnapshot) {
        // Without a recorded short ID, the first 8 characters of the full ID are used; an ID of 10
        // characters gives its first 8, and one shorter than 8 is used whole, since substr stops
        // at the end.
        const auto shortID = latestSnapshot->shortID.value_or(latestSnapshot->id.substr(0, 8));
        blocks.push_back(Block::body("Most recent snapshot at the time of printing: " + shortID +
                                     ", " + formatLongDateShortTime(latestSnapshot->time) + "."));
    }
    blocks.push_back(Block::heading("You will need"));
    blocks.push_back(Block::bullet("This sheet."));
    blocks.push_back(Block::bullet("The recovery sheet with the repository password."));
    blocks.push_back(Block::bullet(
        "Access to the destination above. For a cloud destination that means the storage "
        "provider's own credentials, which are in the computer's keyring under “Stowlark” — so if "
        "the computer is gone, get them from your provider's website instead."));
    blocks.push_back(Block::bullet("A computer with internet access that can run restic."));
    blocks.push_back(Block::heading("The short version"));
    blocks.push_back(Block::body(
        "Install Stowlark on the new computer and choose “Restore from an existing backup…” when "
        "it starts (on a computer already set up: “Add destination” under “Where it's kept”). "
        "Choose this backup's folder or disk, enter the password from the recovery sheet, and "
        "use Restore. If the new computer backs up into this backup as well (when “Back up this "
        "computer’s home folder into this backup too” is left ticked, and always on a computer "
        "already set up), it adds its own versions under its own name beside this computer's, "
        "and Stowlark checks the backup from then on; otherwise Stowlark leaves the backup alone "
        "until you ask it for something. Nothing already in the backup is changed or removed."));
    blocks.push_back(Block::heading("If Stowlark is not available"));
    // false because the "If Stowlark is not available" heading was pushed just before.
    appendRestoreSection(blocks, location, hostName, resticVersion, false);
    // This note and the ones after it are printed only in the full instructions, not on the
    // recovery sheet.
    blocks.push_back(Block::heading("Notes"));
    // restic restore replaces files of the same name in the target folder, so the note says
    // to give it an empty one rather than promise that nothing is overwritten.
    blocks.push_back(Block::bullet(
        "Restic writes into the folder you name with --target and can replace files that are "
        "already there; give it a new, empty one."));
    blocks.push_back(Block::bullet(
        "A restored computer will not have your applications' licenses or system settings. This "
        "backup holds your files, which are the part that cannot be bought again."));
    blocks.push_back(
        Block::bullet("If a command reports that the repository is locked, and you "
                      "are certain no backup is running anywhere, run: restic unlock"));
    return blocks;
}

std::vector<std::uint8_t> fullRestoreInstructionsPDF(
    const Repository& repository, const std::vector<std::string>& sourcePaths,
    const std::optional<ResticSnapshot>& latestSnapshot, const std::string& hostName,
    const std::string& resticVersion, Date now) {
    // The blocks are built fresh on each call, with the same arguments a caller would pass to
    // fullRestoreInstructionsBlocks; ComposerError propagates as with the sheet.
    return PDFComposer::render(fullRestoreInstructionsBlocks(repository, sourcePaths,
                                                             latestSnapshot, hostName,
                                                             resticVersion, now),
                               {"How to restore this computer — " + repository.name, "Stowlark",
                                "Full-machine restore instructions"},
                               "Stowlark restore instructions · " + repository.name);
}

// Returns five lines in printed order: install, export, list snapshots, restore, and restore with
// the include option. The last joins with a plain space where the printed version breaks the line
// with a backslash continuation.
std::vector<std::string> restoreCommands(const std::string& location, const std::string& hostName) {
    return {installCommand, exportCommand(location), "restic snapshots", restoreCommand(hostName),
            restoreCommand(hostName) + " " + includeOption};
}

} // namespace stowlark::RecoveryDocument
