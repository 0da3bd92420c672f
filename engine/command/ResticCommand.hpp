#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/model/RawValue.hpp"
#include "engine/command/ResticGlobalOptions.hpp"
#include "engine/command/RetentionPolicy.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticCommand is one restic invocation without its repository and global options.
struct ResticCommand {
    /// Subcommand is the restic subcommand; its raw value is restic's word for it.
    enum class Subcommand {
        version,
        initialize,
        backup,
        snapshots,
        ls,
        restore,
        dump,
        check,
        stats,
        unlock,
        forget,
        prune,
        cat,
        list,
    };

    /// OverwriteBehavior is the value of restore's "--overwrite".
    enum class OverwriteBehavior { always, ifChanged, ifNewer, never };

    /// StatsMode is the value of stats' "--mode".
    enum class StatsMode { restoreSize, filesByContents, blobsPerFile, rawData };

    /// allSubcommands, allOverwriteBehaviors and allStatsModes list every case in order.
    static constexpr std::array allSubcommands{
        Subcommand::version, Subcommand::initialize, Subcommand::backup, Subcommand::snapshots,
        Subcommand::ls,      Subcommand::restore,    Subcommand::dump,   Subcommand::check,
        Subcommand::stats,   Subcommand::unlock,     Subcommand::forget, Subcommand::prune,
        Subcommand::cat,     Subcommand::list,
    };
    static constexpr std::array allOverwriteBehaviors{
        OverwriteBehavior::always, OverwriteBehavior::ifChanged, OverwriteBehavior::ifNewer,
        OverwriteBehavior::never};
    static constexpr std::array allStatsModes{StatsMode::restoreSize, StatsMode::filesByContents,
                                              StatsMode::blobsPerFile, StatsMode::rawData};

    Subcommand subcommand;
    std::vector<std::string> subcommandArguments;
    /// emitsJSON puts "--json" before the subcommand.
    bool emitsJSON = false;
    /// requiresRepository gives the command "--repo" and the location.
    bool requiresRepository = false;

    bool operator==(const ResticCommand&) const = default;

    /// argv is the whole argument list, without the executable: "--repo" and the location
    /// (when the command needs a repository and one is given), the global flags, "--json"
    /// when asked for, the subcommand and its arguments.
    std::vector<std::string> argv(const std::optional<std::string>& repository,
                                  const ResticGlobalOptions& global) const;

    /// version asks restic for its version.
    static ResticCommand version();
    /// initialize creates a repository of the given format version.
    static ResticCommand initialize(const std::string& repositoryVersion);
    /// backup saves the paths as a new snapshot, leaving out what the rule set excludes.
    static ResticCommand backup(const std::vector<std::string>& paths,
                                const ExcludeRuleSet& excludes,
                                const std::vector<std::string>& tags,
                                const std::optional<std::string>& host, bool oneFileSystem,
                                bool skipIfUnchanged, bool dryRun);
    /// snapshots lists the snapshots, filtered by host, paths and tags.
    static ResticCommand snapshots(const std::optional<std::string>& host,
                                   const std::vector<std::string>& paths,
                                   const std::vector<std::string>& tags,
                                   std::optional<std::int64_t> latest);
    /// ls lists the contents of a snapshot, optionally below one folder.
    static ResticCommand ls(const std::string& snapshot,
                            const std::optional<std::string>& directory, bool recursive,
                            bool longFormat);
    /// restore writes a snapshot into the target folder; includes are matched literally,
    /// excludes stay patterns.
    static ResticCommand restore(const std::string& snapshot, const std::string& target,
                                 const std::vector<std::string>& includes,
                                 const std::vector<std::string>& excludes,
                                 OverwriteBehavior overwrite, bool verify, bool sparse,
                                 bool dryRun);
    /// dump writes one file of a snapshot to the target file, or to standard output (then
    /// without JSON) when no target is given.
    static ResticCommand dump(const std::string& snapshot, const std::string& path,
                              const std::optional<std::string>& target);
    /// check verifies the repository, reading all its data or the given subset of it. It never
    /// asks for restic's cache: with it, restic reads tree packs from the local copy and a
    /// repository whose trees are damaged passes.
    static ResticCommand check(const std::optional<std::string>& readDataSubset, bool readAllData);
    /// stats measures the repository or the given snapshots in the given mode.
    static ResticCommand stats(const std::vector<std::string>& snapshots, StatsMode mode);
    /// unlock removes stale locks, or every lock with removeAll.
    static ResticCommand unlock(bool removeAll);
    /// forget removes the snapshots the policy does not keep; it does not test whether the
    /// policy is safe.
    static ResticCommand forget(const RetentionPolicy& policy,
                                const std::optional<std::string>& host,
                                const std::vector<std::string>& paths, bool prune, bool dryRun);
    /// prune removes unreferenced data, leaving at most maxUnused unused space.
    static ResticCommand prune(bool dryRun, const std::optional<std::string>& maxUnused);
    /// catConfig prints the repository's configuration.
    static ResticCommand catConfig();
    /// listLocks prints the identifiers of the repository's lock files, one a line.
    static ResticCommand listLocks();
    /// catLock prints one lock file as JSON: when, by which host, user and process.
    static ResticCommand catLock(const std::string& lockID);
};

/// rawValue is restic's word for a subcommand ("init" for initialize).
std::string_view rawValue(ResticCommand::Subcommand subcommand);
template <> std::optional<ResticCommand::Subcommand> fromRawValue(std::string_view text);

/// rawValue is the text restore's "--overwrite" takes ("if-changed" for ifChanged).
std::string_view rawValue(ResticCommand::OverwriteBehavior behavior);
template <> std::optional<ResticCommand::OverwriteBehavior> fromRawValue(std::string_view text);

/// rawValue is the text stats' "--mode" takes ("restore-size" for restoreSize).
std::string_view rawValue(ResticCommand::StatsMode mode);
template <> std::optional<ResticCommand::StatsMode> fromRawValue(std::string_view text);

} // namespace stowlark
