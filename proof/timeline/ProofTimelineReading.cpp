#include "proof/timeline/ProofTimelineReading.hpp"

#include "core/history/HistoryStore.hpp"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace stowlark {

namespace {

/// Backup is what a destination's timeline takes of one of its runs.
struct Backup {
    RunKind kind;
    RunOutcome outcome;
    Date finishedAt;
    std::int64_t bytesAdded;
};

/// TextHash lets the destinations be found by the identifier's text as a row holds it, without
/// a string made of each.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

template <typename Read> auto orNothing(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ProofTimelines readProofTimelines(const HistoryStore& history,
                                  const std::vector<RepositoryID>& destinations, Date since,
                                  std::int64_t dayCount, const Calendar& calendar, Date now) {
    // A run matches its destination by the identifier's upper-case text, as stored.
    std::unordered_map<std::string, std::vector<Backup>, TextHash, std::equal_to<>> backups;
    for (const auto& id : destinations) {
        backups[id.description()];
    }
    try {
        history.outlineRuns(since, [&](const RunOutline& run) {
            if (const auto found = backups.find(run.repositoryID); found != backups.end()) {
                found->second.push_back({run.kind, run.outcome, run.finishedAt, run.bytesAdded});
            }
        });
    } catch (const std::exception&) {
        // Runs read in part would show days without backups that had them: none are shown.
        for (auto& [id, runs] : backups) {
            runs.clear();
        }
    }

    // The window's days are worked out once, for every timeline.
    const ProofTimeline::Builder fresh(dayCount, calendar, now);
    ProofTimeline::Builder overall = fresh;
    // Each run counts once in the whole, even for a destination listed twice.
    for (const auto& [id, runs] : backups) {
        for (const auto& run : runs) {
            overall.addRun(run.kind, run.outcome, run.finishedAt, run.bytesAdded);
        }
    }
    ProofTimelines timelines;
    for (const auto& id : destinations) {
        ProofTimeline::Builder own = fresh;
        for (const auto& run : backups[id.description()]) {
            own.addRun(run.kind, run.outcome, run.finishedAt, run.bytesAdded);
        }
        for (const auto& check : orNothing([&] { return history.outlineChecks(since, id); })) {
            own.addCheck(check.passed, check.finishedAt);
            overall.addCheck(check.passed, check.finishedAt);
        }
        for (const auto& drill : orNothing([&] { return history.outlineDrills(since, id); })) {
            own.addDrill(drill.passed, drill.finishedAt);
            overall.addDrill(drill.passed, drill.finishedAt);
        }
        timelines.byDestination.insert_or_assign(id, std::move(own).take());
    }
    timelines.overall = std::move(overall).take();
    return timelines;
}

} // namespace stowlark
