/*
 * Builds the subcommand argument list of each restic operation as a ResticCommand value. Each
 * builder adds optional flags through small helpers that add nothing for an absent or false input.
 * It then adds "--" before snapshots and paths, and wraps the list with onRepository, which sets
 * emitsJSON (true unless told otherwise) and sets the last field to true. version, catConfig,
 * listLocks and catLock build ResticCommand directly so as to set emitsJSON to false; version also
 * sets the last field to false. ResticCapabilities::adapted later drops flags the installed restic
 * lacks, and it stops looking for flags at the first "--".
 */
#include "engine/command/ResticCommand.hpp"

#include "engine/command/GlobEscaping.hpp"
#include "engine/command/ResticExclusionFlags.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

using Arguments = std::vector<std::string>;

// Adds the bare flag only when on; false adds nothing, so restic's own default applies.
void appendFlag(Arguments& args, const char* flag, bool on) {
    if (on) {
        args.emplace_back(flag);
    }
}

// Adds the flag and its value as two arguments only when the value is present; a present empty
// string is still passed as an empty argument.
void appendValue(Arguments& args, const char* flag, const std::optional<std::string>& value) {
    if (value) {
        args.insert(args.end(), {flag, *value});
    }
}

// Repeats the flag once per value, so tags {"a", "b"} give "--tag a --tag b"; an empty vector adds
// nothing.
void appendEach(Arguments& args, const char* flag, const std::vector<std::string>& values) {
    for (const auto& value : values) {
        args.insert(args.end(), {flag, value});
    }
}

// Appends the values as they stand, with no flag, for positional arguments and for flag lists
// built elsewhere.
void appendAll(Arguments& args, const std::vector<std::string>& values) {
    args.insert(args.end(), values.begin(), values.end());
}

// emitsJSON defaults to true; dump is the only builder here that passes a value for it.
ResticCommand onRepository(ResticCommand::Subcommand subcommand, Arguments args,
                           bool emitsJSON = true) {
    return ResticCommand{subcommand, std::move(args), emitsJSON, true};
}

} // namespace

ResticCommand ResticCommand::version() {
    // No arguments, and both booleans false; readVersion reads its output as plain text.
    return ResticCommand{Subcommand::version, {}, false, false};
}

ResticCommand ResticCommand::initialize(const std::string& repositoryVersion) {
    // The repository version is always passed, even when it is an empty string.
    return onRepository(Subcommand::initialize, {"--repository-version", repositoryVersion});
}

ResticCommand ResticCommand::backup(const std::vector<std::string>& paths,
                                    const ExcludeRuleSet& excludes,
                                    const std::vector<std::string>& tags,
                                    const std::optional<std::string>& host, bool oneFileSystem,
                                    bool skipIfUnchanged, bool dryRun) {
    Arguments args;
    appendValue(args, "--host", host);
    appendEach(args, "--tag", tags);
    appendFlag(args, "--one-file-system", oneFileSystem);
    appendFlag(args, "--skip-if-unchanged", skipIfUnchanged);
    appendFlag(args, "--dry-run", dryRun);
    // Exclusion flags come after the options and before "--", in the order resticArguments gives
    // them.
    appendAll(args, resticArguments(excludes));
    // Everything after "--" is taken as a path, so a path that starts with "-" is not read as a
    // flag.
    args.emplace_back("--");
    appendAll(args, paths);
    return onRepository(Subcommand::backup, std::move(args));
}

ResticCommand ResticCommand::snapshots(const std::optional<std::string>& host,
                                       const std::vector<std::string>& paths,
                                       const std::vector<std::string>& tags,
                                       std::optional<std::int64_t> latest) {
    Arguments args;
    appendValue(args, "--host", host);
    appendEach(args, "--path", paths);
    appendEach(args, "--tag", tags);
    if (latest) {
        // The count is written in decimal, so latest 3 gives "--latest 3".
        args.insert(args.end(), {"--latest", fmt::format("{}", *latest)});
    }
    return onRepository(Subcommand::snapshots, std::move(args));
}

ResticCommand ResticCommand::ls(const std::string& snapshot,
                                const std::optional<std::string>& directory, bool recursive,
                                bool longFormat) {
    Arguments args;
    appendFlag(args, "--recursive", recursive);
    appendFlag(args, "--long", longFormat);
    // The snapshot and the optional directory both follow "--", so both are positional.
    args.insert(args.end(), {"--", snapshot});
    if (directory) {
        args.push_back(*directory);
    }
    return onRepository(Subcommand::ls, std::move(args));
}

ResticCommand ResticCommand::restore(const std::string& snapshot, const std::string& target,
                                     const std::vector<std::string>& includes,
                                     const std::vector<std::string>& excludes,
                                     OverwriteBehavior overwrite, bool verify, bool sparse,
                                     bool dryRun) {
    // Target and overwrite mode always come first; rawValue gives the overwrite mode's text.
    Arguments args{"--target", target, "--overwrite", std::string(rawValue(overwrite))};
    for (const auto& include : includes) {
        // Include patterns go through escapeGlob, while exclude patterns below are passed
        // unchanged.
        args.insert(args.end(), {"--include", escapeGlob(include)});
    }
    appendEach(args, "--exclude", excludes);
    appendFlag(args, "--verify", verify);
    appendFlag(args, "--sparse", sparse);
    appendFlag(args, "--dry-run", dryRun);
    args.insert(args.end(), {"--", snapshot});
    return onRepository(Subcommand::restore, std::move(args));
}

ResticCommand ResticCommand::dump(const std::string& snapshot, const std::string& path,
                                  const std::optional<std::string>& target) {
    Arguments args;
    appendValue(args, "--target", target);
    // The snapshot and then the path inside it, both after "--".
    args.insert(args.end(), {"--", snapshot, path});
    // Without a target restic writes the file's bytes to standard output, which is no JSON.
    return onRepository(Subcommand::dump, std::move(args), target.has_value());
}

ResticCommand ResticCommand::check(const std::optional<std::string>& readDataSubset,
                                   bool readAllData) {
    Arguments args;
    // readAllData takes precedence, and readDataSubset is ignored when it is set.
    if (readAllData) {
        args.emplace_back("--read-data");
    } else {
        appendValue(args, "--read-data-subset", readDataSubset);
    }
    return onRepository(Subcommand::check, std::move(args));
}

ResticCommand ResticCommand::stats(const std::vector<std::string>& snapshots, StatsMode mode) {
    // "--" follows the mode directly; with no snapshots, nothing comes after it.
    Arguments args{"--mode", std::string(rawValue(mode)), "--"};
    appendAll(args, snapshots);
    return onRepository(Subcommand::stats, std::move(args));
}

ResticCommand ResticCommand::unlock(bool removeAll) {
    Arguments args;
    appendFlag(args, "--remove-all", removeAll);
    return onRepository(Subcommand::unlock, std::move(args));
}

ResticCommand ResticCommand::forget(const RetentionPolicy& policy,
                                    const std::optional<std::string>& host,
                                    const std::vector<std::string>& paths, bool prune,
                                    bool dryRun) {
    // The policy's "--keep-…" flags come first; this builder does not check isSafe, so an empty
    // policy gives no keep flags at all.
    Arguments args = policy.arguments();
    appendValue(args, "--host", host);
    appendEach(args, "--path", paths);
    appendFlag(args, "--prune", prune);
    appendFlag(args, "--dry-run", dryRun);
    return onRepository(Subcommand::forget, std::move(args));
}

ResticCommand ResticCommand::prune(bool dryRun, const std::optional<std::string>& maxUnused) {
    Arguments args;
    appendFlag(args, "--dry-run", dryRun);
    appendValue(args, "--max-unused", maxUnused);
    return onRepository(Subcommand::prune, std::move(args));
}

ResticCommand ResticCommand::catConfig() {
    // Text output with emitsJSON false; "config" is passed as the positional argument of cat.
    return ResticCommand{Subcommand::cat, {"config"}, false, true};
}

ResticCommand ResticCommand::listLocks() {
    // Lists the repository's locks as text, with "locks" as the positional argument.
    return ResticCommand{Subcommand::list, {"locks"}, false, true};
}

ResticCommand ResticCommand::catLock(const std::string& lockID) {
    // The lock identifier follows "lock" as a second positional argument.
    return ResticCommand{Subcommand::cat, {"lock", lockID}, false, true};
}

} // namespace stowlark
