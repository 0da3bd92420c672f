/*
 * Maps a restic version to what that restic supports, and rewrites commands and global options so
 * the installed restic accepts them. fromVersionText parses the version text and falls back to
 * oldestSupported when it cannot. forVersion then sets each capability by comparing the version
 * with a release threshold. adapted walks a command's subcommand arguments and drops each flag
 * listed in lackableFlags, with its value, when the capability it points at is false. The walk
 * uses takesValue to step over the values of kept flags, so that a value spelled like a flag
 * survives, and it copies everything from "--" on unchanged.
 */
#include "engine/driver/ResticCapabilities.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace stowlark {

namespace {

using Subcommand = ResticCommand::Subcommand;

// A subcommand flag that older restic lacks; takesValue says whether the next argument is
// its value.
struct LackableFlag {
    // The flag is dropped only for this subcommand.
    Subcommand subcommand;
    std::string_view name;
    // When true, the argument after the flag is dropped with it.
    bool takesValue;
    // Pointer to the ResticCapabilities bool that says whether this restic has the flag.
    bool ResticCapabilities::*supported;
};

constexpr std::array lackableFlags{
    LackableFlag{Subcommand::backup, "--skip-if-unchanged", false,
                 &ResticCapabilities::backupSkipIfUnchanged},
    LackableFlag{Subcommand::restore, "--overwrite", true, &ResticCapabilities::restoreOverwrite},
    LackableFlag{Subcommand::restore, "--sparse", false, &ResticCapabilities::restoreSparse},
    LackableFlag{Subcommand::restore, "--dry-run", false, &ResticCapabilities::restoreDryRun},
    LackableFlag{Subcommand::dump, "--target", true, &ResticCapabilities::dumpTarget},
};

// The flags of the command builders that take a value, so that a value which happens to
// read like a lacking flag (an include pattern "--sparse") is kept.
constexpr std::array<std::string_view, 15> valueFlags{
    "--host",
    "--tag",
    "--path",
    "--exclude",
    "--iexclude",
    "--exclude-if-present",
    "--exclude-larger-than",
    "--include",
    "--target",
    "--overwrite",
    "--latest",
    "--read-data-subset",
    "--mode",
    "--max-unused",
    "--repository-version",
};

// Every "--keep-" flag from RetentionPolicy takes a count or text; any other flag must appear in
// valueFlags.
bool takesValue(std::string_view flag) {
    return flag.starts_with("--keep-") ||
           std::find(valueFlags.begin(), valueFlags.end(), flag) != valueFlags.end();
}

// from_chars reads leading decimal digits into an int; only on success is text advanced past them.
// No digit, or a number too large for int, gives nullopt and leaves text as it was.
std::optional<int> readNumber(std::string_view& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Reads "major.minor[.patch]" from the first digit on; whatever follows ("-dev",
// " compiled with …") is ignored.
std::optional<ResticVersion> parseVersion(std::string_view text) {
    // Skips any prefix, so "restic 0.16.4 compiled" is read from "0.16.4 compiled".
    const auto start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    ResticVersion version;
    const auto major = readNumber(text);
    // A major version without a following "." fails, so "restic 17" gives nullopt.
    if (!major || !text.starts_with('.')) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const auto minor = readNumber(text);
    if (!minor) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        // A "." with no digits after it, as in "0.16.", gives patch 0, the same as a missing
        // patch.
        version.patch = readNumber(text).value_or(0);
    }
    return version;
}

} // namespace

ResticCapabilities ResticCapabilities::forVersion(ResticVersion version) {
    // The defaulted <=> compares major, then minor, then patch: 0.17.0 >= 0.16.0 is true, and
    // 0.17.0 >= 0.17.1 is false.
    const auto since = [&](int major, int minor, int patch) {
        return version >= ResticVersion{major, minor, patch};
    };
    ResticCapabilities capabilities;
    capabilities.version = version;
    capabilities.retryLock = since(0, 16, 0);
    capabilities.backupSkipIfUnchanged = since(0, 17, 0);
    capabilities.restoreOverwrite = since(0, 17, 0);
    capabilities.restoreSparse = since(0, 15, 0);
    capabilities.restoreDryRun = since(0, 17, 0);
    capabilities.dumpTarget = since(0, 17, 0);
    capabilities.initPrintsJSON = since(0, 15, 0);
    capabilities.restorePrintsJSON = since(0, 16, 0);
    capabilities.restoreSummaryCountsFolders = since(0, 17, 0);
    capabilities.checkPrintsJSON = since(0, 18, 0);
    capabilities.lsLocks = since(0, 17, 0);
    capabilities.lsWritesMessageType = since(0, 17, 0);
    capabilities.repositoryExitCodes = since(0, 17, 0);
    // Needs 0.17.1, so 0.17.0 has the repository exit codes but not this one.
    capabilities.wrongPasswordExitCode = since(0, 17, 1);
    capabilities.incompleteBackupExitCode = since(0, 10, 0);
    return capabilities;
}

ResticCapabilities ResticCapabilities::fromVersionText(std::string_view text) {
    // The fallback 0.14.0 yields the same values as a default-constructed ResticCapabilities,
    // because only incompleteBackupExitCode has a threshold at or below 0.14.0.
    return forVersion(parseVersion(text).value_or(oldestSupported));
}

ResticCommand ResticCapabilities::adapted(const ResticCommand& command) const {
    ResticCommand result = command;
    // The command is copied for its other fields, and its argument list is rebuilt from the
    // original.
    result.subcommandArguments.clear();
    const auto& args = command.subcommandArguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            // Everything after "--" is a path or snapshot, never a flag.
            result.subcommandArguments.insert(result.subcommandArguments.end(),
                                              args.begin() + static_cast<std::ptrdiff_t>(i),
                                              args.end());
            break;
        }
        const auto lacking =
            std::find_if(lackableFlags.begin(), lackableFlags.end(), [&](const LackableFlag& flag) {
                return flag.subcommand == command.subcommand && flag.name == args[i] &&
                       !(this->*flag.supported);
            });
        if (lacking != lackableFlags.end()) {
            // Drops the flag and, when it takes one, its value too; for example, restore on 0.14.0
            // drops both "--overwrite" and "always".
            i += lacking->takesValue ? 1 : 0;
            continue;
        }
        result.subcommandArguments.push_back(args[i]);
        // A kept value flag carries its next argument over unchanged, so "--include --sparse"
        // keeps "--sparse". A value flag in the last position is copied alone.
        if (takesValue(args[i]) && i + 1 < args.size()) {
            result.subcommandArguments.push_back(args[++i]);
        }
    }
    return result;
}

ResticGlobalOptions ResticCapabilities::adapted(const ResticGlobalOptions& options,
                                                Subcommand subcommand) const {
    ResticGlobalOptions result = options;
    if (!retryLock) {
        // Without support, the retry duration is removed entirely, so no "--retry-lock" flag is
        // emitted.
        result.retryLock.reset();
    }
    if (lsLocks && subcommand == Subcommand::ls) {
        // Only from 0.17.0 does ls take a lock, so "--no-lock" is forced for ls on those versions.
        result.noLock = true;
    }
    return result;
}

} // namespace stowlark
