/*
 * Closes open runs whose process has ended and turns them into interrupted records through the
 * store, then writes a warning Log line for each one. The line names the run's destination when
 * one of the given repositories matches the record's repository text. category picks the line's
 * Log category from the run's kind, and interruptedLine builds its wording. If the runs cannot be
 * closed, the result is an empty list; if a line cannot be written, its record still stands.
 */
#include "core/history/InterruptedRuns.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace stowlark {

namespace {

// category is the Log's category of the kind's own lines.
std::string_view category(RunKind kind) {
    // A backup breaks out to the return after the switch, which also serves any value outside the
    // listed kinds.
    switch (kind) {
    case RunKind::backup:
        break;
    case RunKind::structureCheck:
    case RunKind::dataCheck:
        return "verification";
    case RunKind::restoreDrill:
        return "drill";
    case RunKind::restore:
        return "restore";
    }
    return "backup";
}

} // namespace

std::string interruptedLine(RunKind kind, std::string_view destinationName) {
    if (destinationName.empty()) {
        return fmt::format("{} was interrupted: {}", displayName(kind), interruptedReason);
    }
    // A restore reads "from" its destination and every other kind reads "of" it, so a restore of
    // “Home disk” gives "… from “Home disk” was interrupted: …".
    return fmt::format("{} {} “{}” was interrupted: {}", displayName(kind),
                       kind == RunKind::restore ? "from" : "of", destinationName,
                       interruptedReason);
}

std::vector<RunRecord> recordInterruptedRuns(HistoryStore& history,
                                             const std::vector<Repository>& repositories) noexcept {
    std::vector<RunRecord> closed;
    try {
        closed = history.closeInterruptedRuns();
    } catch (...) {
        return {};
    }
    for (const auto& run : closed) {
        // Records hold the destination as text, so each repository is compared by its id's
        // description; the first match is used.
        const auto repository = std::ranges::find_if(repositories, [&](const Repository& each) {
            return each.id.description() == run.repositoryID;
        });
        const bool known = repository != repositories.end();
        try {
            history.log(LogLevel::warning, category(run.kind),
                        interruptedLine(run.kind, known ? repository->name : std::string()),
                        known ? std::optional(repository->id) : std::nullopt);
        } catch (...) {
            // Only building the line can throw, for want of memory; the record stands.
        }
    }
    return closed;
}

} // namespace stowlark
