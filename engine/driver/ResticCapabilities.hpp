#pragma once

#include "engine/command/ResticCommand.hpp"
#include "engine/command/ResticGlobalOptions.hpp"

#include <compare>
#include <string_view>

namespace stowlark {

/// ResticVersion is restic's major.minor.patch version.
struct ResticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto operator<=>(const ResticVersion&) const = default;
};

/// ResticCapabilities says which flags and outputs the installed restic has, so that
/// command lines leave out what it lacks and results are read the way it writes them.
/// Measured with restic 0.14.0 where noted; the versions come from restic's changelog.
struct ResticCapabilities {
    /// oldestSupported is the version assumed when restic's version cannot be read.
    static constexpr ResticVersion oldestSupported{0, 14, 0};

    ResticVersion version{oldestSupported};
    /// retryLock: global "--retry-lock" (0.16.0; 0.14.0 exits 1 with "unknown flag").
    bool retryLock = false;
    /// backupSkipIfUnchanged: "backup --skip-if-unchanged" (0.17.0; 0.14.0 "unknown flag").
    bool backupSkipIfUnchanged = false;
    /// restoreOverwrite: "restore --overwrite" (0.17.0; 0.14.0 "unknown flag").
    bool restoreOverwrite = false;
    /// restoreSparse: "restore --sparse" (0.15.0; 0.14.0 "unknown flag").
    bool restoreSparse = false;
    /// restoreDryRun: "restore --dry-run" (0.17.0; 0.14.0 "unknown flag").
    bool restoreDryRun = false;
    /// dumpTarget: "dump --target" (0.17.0; 0.14.0 "unknown flag").
    bool dumpTarget = false;
    /// initPrintsJSON: "init --json" prints an "initialized" message (0.15.0; 0.14.0 prints
    /// "created restic repository … at …" as text, with a short identifier).
    bool initPrintsJSON = false;
    /// restorePrintsJSON: "restore --json" prints status and summary (0.16.0; 0.14.0 prints
    /// one line of text and no counts).
    bool restorePrintsJSON = false;
    /// restoreSummaryCountsFolders: a restore's "files_restored" and "total_files" count the
    /// folders it made as well, and "--verbose=2" names every item it restored in a
    /// "verbose_status" line (0.17.0; 0.14.0 prints neither).
    bool restoreSummaryCountsFolders = false;
    /// checkPrintsJSON: "check --json" prints a summary (0.18.0; 0.14.0 prints text).
    bool checkPrintsJSON = false;
    /// lsLocks: "ls" takes a non-exclusive lock unless given "--no-lock" (0.17.0; 0.14.0
    /// lists without a lock and accepts "--no-lock").
    bool lsLocks = false;
    /// lsWritesMessageType: "ls --json" lines carry "message_type" (0.17.0; 0.14.0 writes
    /// only "struct_type").
    bool lsWritesMessageType = false;
    /// repositoryExitCodes: exit 10 for a missing repository and 11 for a failed lock
    /// (0.17.0; 0.14.0 exits 1 for every fatal error).
    bool repositoryExitCodes = false;
    /// wrongPasswordExitCode: exit 12 for a wrong password (0.17.1; 0.14.0 exits 1).
    bool wrongPasswordExitCode = false;
    /// incompleteBackupExitCode: exit 3 when a backup could not read some files (0.10.0;
    /// 0.14.0 has it, so the default value is what the oldest supported version has).
    bool incompleteBackupExitCode = true;

    bool operator==(const ResticCapabilities&) const = default;

    /// forVersion gives what restic of the given version has.
    static ResticCapabilities forVersion(ResticVersion version);
    /// fromVersionText reads the version restic reports ("0.16.0-dev", or the whole line
    /// "restic 0.14.0 compiled with …") and gives what that restic has; unreadable text
    /// counts as the oldest supported version.
    static ResticCapabilities fromVersionText(std::string_view text);

    /// adapted leaves out of a command the flags this restic lacks, each with its value.
    ResticCommand adapted(const ResticCommand& command) const;
    /// adapted leaves out of the global options those this restic lacks, and lists without
    /// a lock where restic would take one: a listing stopped early is ended with its ssh,
    /// which leaves restic no way to remove its lock from an SFTP destination.
    ResticGlobalOptions adapted(const ResticGlobalOptions& options,
                                ResticCommand::Subcommand subcommand) const;
};

} // namespace stowlark
