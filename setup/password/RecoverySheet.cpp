/*
 * Renders the recovery sheet as one string: a fixed array of lines filled from the sheet's fields,
 * joined with newlines and with no trailing newline. The location and host name are shell-quoted
 * where they appear inside commands, so that a pasted command passes them unchanged.
 */
#include "setup/password/RecoverySheet.hpp"

#include "core/text/ShellQuoting.hpp"
#include "setup/documents/DocumentDates.hpp"

#include <fmt/format.h>

namespace stowlark {

std::string RecoverySheet::plainText() const {
    // The commands start in column 33 so that they line up; "…" counts as one column. The
    // restore names this computer: another computer backing up into the same backup makes
    // restic's "latest" alone that computer's newest version.
    const auto host = shellSingleQuoted(hostName);
    // The header labels are padded to 16 columns, and their values, the password included, are
    // printed unquoted. resticVersion is either a version or, when restic could not report one,
    // the oldest supported version followed by "or later".
    const std::string lines[] = {
        "STOWLARK RECOVERY SHEET",
        "=======================",
        "",
        "Keep this somewhere safe and away from the computer it protects.",
        "Anyone who has this sheet AND access to the destination can read your files.",
        "Anyone who does not have it CANNOT — not you, not us, not anyone.",
        "",
        "Backup name     " + repositoryName,
        "Destination     " + backendKind,
        "Location        " + resticLocation,
        "Created         " + formatLongDateShortTime(createdAt),
        "",
        "PASSWORD",
        "--------",
        "",
        "    " + password,
        "",
        "There is no reset. If this password is lost, the backup cannot be opened.",
        "",
        "",
        "RESTORING WITHOUT STOWLARK",
        "--------------------------",
        "",
        fmt::format("This is a standard restic repository (restic {}, https://restic.net).",
                    resticVersion),
        "",
        "  1. Install restic:            sudo apt install restic",
        "  2. Point it at the backup:    export RESTIC_REPOSITORY=" +
            shellSingleQuoted(resticLocation),
        "  3. Enter the password when prompted (it is the one printed above).",
        "  4. See what is there:         restic snapshots",
        "     Each computer's versions are listed under its own name, in the Host column.",
        "  5. Restore this computer:     restic restore latest --host " + host + " \\",
        "                                  --target ~/Restored",
        "     …or one folder:            restic restore latest --host " + host + " \\",
        "                                  --target ~/Restored \\",
        "                                  --include /path/inside/the/snapshot",
        "     For another computer, put its name from the Host column after --host.",
        "",
        "For an S3 or SFTP destination you will also need that service's own credentials,",
        "which are stored in your computer's keyring under \"Stowlark\".",
    };
    std::string text;
    for (const auto& line : lines) {
        // Comparing addresses rather than contents puts a newline before every line but the first,
        // even before the empty lines that equal the first-line test by value.
        if (&line != &lines[0]) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace stowlark
