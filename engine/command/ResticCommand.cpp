/*
 * Turns ResticCommand values into restic's argument list and maps its three enums to and from
 * restic's words. Each rawValue is a switch from case to word. Each fromRawValue goes the other
 * way through caseWithRawValue, which searches the matching all… array from the header.
 */
#include "engine/command/ResticCommand.hpp"

namespace stowlark {

namespace {

// Returns the first case whose rawValue equals the text exactly, else nullopt. For example, "init"
// gives initialize, while "initialize" gives nullopt, since only restic's word is matched.
template <typename E, std::size_t N>
std::optional<E> caseWithRawValue(const std::array<E, N>& cases, std::string_view text) {
    for (const E c : cases) {
        if (rawValue(c) == text) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> ResticCommand::argv(const std::optional<std::string>& repository,
                                             const ResticGlobalOptions& global) const {
    std::vector<std::string> args;
    // "--repo" is added only when the command needs a repository and a location is given. A
    // command needing one but called without a location gets no "--repo".
    if (requiresRepository && repository) {
        args.insert(args.end(), {"--repo", *repository});
    }
    const auto globalFlags = global.arguments();
    args.insert(args.end(), globalFlags.begin(), globalFlags.end());
    // "--json" goes after the global flags and before the subcommand word, so it sits among
    // restic's global options.
    if (emitsJSON) {
        args.emplace_back("--json");
    }
    args.emplace_back(rawValue(subcommand));
    args.insert(args.end(), subcommandArguments.begin(), subcommandArguments.end());
    return args;
}

std::string_view rawValue(ResticCommand::Subcommand subcommand) {
    using S = ResticCommand::Subcommand;
    switch (subcommand) {
    case S::version:
        return "version";
    case S::initialize:
        return "init";
    case S::backup:
        return "backup";
    case S::snapshots:
        return "snapshots";
    case S::ls:
        return "ls";
    case S::restore:
        return "restore";
    case S::dump:
        return "dump";
    case S::check:
        return "check";
    case S::stats:
        return "stats";
    case S::unlock:
        return "unlock";
    case S::forget:
        return "forget";
    case S::prune:
        return "prune";
    case S::cat:
        return "cat";
    case S::list:
        return "list";
    }
    // This is reached only for a value outside the enumerators. The empty view it returns matches
    // no case, so fromRawValue of an empty text gives nullopt.
    return {};
}

// Parsing relies on allSubcommands listing every case. A case left out of that array still has a
// rawValue but would never parse back.
template <> std::optional<ResticCommand::Subcommand> fromRawValue(std::string_view text) {
    return caseWithRawValue(ResticCommand::allSubcommands, text);
}

std::string_view rawValue(ResticCommand::OverwriteBehavior behavior) {
    using O = ResticCommand::OverwriteBehavior;
    switch (behavior) {
    case O::always:
        return "always";
    case O::ifChanged:
        return "if-changed";
    case O::ifNewer:
        return "if-newer";
    case O::never:
        return "never";
    }
    return {};
}

template <> std::optional<ResticCommand::OverwriteBehavior> fromRawValue(std::string_view text) {
    return caseWithRawValue(ResticCommand::allOverwriteBehaviors, text);
}

std::string_view rawValue(ResticCommand::StatsMode mode) {
    using M = ResticCommand::StatsMode;
    switch (mode) {
    case M::restoreSize:
        return "restore-size";
    case M::filesByContents:
        return "files-by-contents";
    case M::blobsPerFile:
        return "blobs-per-file";
    case M::rawData:
        return "raw-data";
    }
    return {};
}

template <> std::optional<ResticCommand::StatsMode> fromRawValue(std::string_view text) {
    return caseWithRawValue(ResticCommand::allStatsModes, text);
}

} // namespace stowlark
