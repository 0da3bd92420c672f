#include "proof/timeline/ProofTimelineReading.hpp"

#include "core/history/HistoryStore.hpp"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace stowlark {

namespace {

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

ProofTimelineRuns readProofTimelineRuns(const HistoryStore& history,
                                        const std::vector<RepositoryID>& destinations, Date since) {
    // A run matches its destination by the identifier's upper-case text, as stored.
    using Runs = std::vector<ProofTimelineRuns::Run>;
    std::unordered_map<std::string, Runs, TextHash, std::equal_to<>> byText;
    for (const auto& id : destinations) {
        byText[id.description()];
    }
    try {
        history.outlineRuns(since, [&](const RunOutline& run) {
            if (const auto found = byText.find(run.repositoryID); found != byText.end()) {
                found->second.push_back({run.kind, run.outcome, run.finishedAt, run.bytesAdded});
            }
        });
    } catch (const std::exception&) {
        // Runs read in part would show days without backups that had them: none are shown.
        for (auto& [text, runs] : byText) {
            runs.clear();
        }
    }
    ProofTimelineRuns runs;
    for (const auto& id : destinations) {
        if (auto found = byText.find(id.description()); found != byText.end()) {
            runs.byDestination.emplace(id, std::move(found->second));
            byText.erase(found);
        }
    }
    return runs;
}

ProofTimelineOutcomes readProofTimelineOutcomes(const HistoryStore& history,
                                                const std::vector<RepositoryID>& destinations,
                                                Date since) {
    ProofTimelineOutcomes outcomes;
    for (const auto& id : destinations) {
        if (!outcomes.byDestination.contains(id)) {
            outcomes.byDestination.emplace(
                id, ProofTimelineOutcomes::OfDestination{
                        .checks = orNothing([&] { return history.outlineChecks(since, id); }),
                        .drills = orNothing([&] { return history.outlineDrills(since, id); }),
                    });
        }
    }
    return outcomes;
}

ProofTimelines layOutProofTimelines(const ProofTimelineRuns& runs,
                                    const ProofTimelineOutcomes& outcomes,
                                    const std::vector<RepositoryID>& destinations,
                                    std::int64_t dayCount, const Calendar& calendar, Date now) {
    // The window's days are worked out once, for every timeline.
    const ProofTimeline::Builder fresh(dayCount, calendar, now);
    ProofTimeline::Builder overall = fresh;
    // Each run counts once in the whole, even for a destination listed twice.
    for (const auto& [id, ofDestination] : runs.byDestination) {
        for (const auto& run : ofDestination) {
            overall.addRun(run.kind, run.outcome, run.finishedAt, run.bytesAdded);
        }
    }
    ProofTimelines timelines;
    for (const auto& id : destinations) {
        ProofTimeline::Builder own = fresh;
        if (const auto found = runs.byDestination.find(id); found != runs.byDestination.end()) {
            for (const auto& run : found->second) {
                own.addRun(run.kind, run.outcome, run.finishedAt, run.bytesAdded);
            }
        }
        if (const auto found = outcomes.byDestination.find(id);
            found != outcomes.byDestination.end()) {
            for (const auto& check : found->second.checks) {
                own.addCheck(check.passed, check.finishedAt);
                overall.addCheck(check.passed, check.finishedAt);
            }
            for (const auto& drill : found->second.drills) {
                own.addDrill(drill.passed, drill.finishedAt);
                overall.addDrill(drill.passed, drill.finishedAt);
            }
        }
        timelines.byDestination.insert_or_assign(id, std::move(own).take());
    }
    timelines.overall = std::move(overall).take();
    return timelines;
}

ProofTimelines readProofTimelines(const HistoryStore& history,
                                  const std::vector<RepositoryID>& destinations, Date since,
                                  std::int64_t dayCount, const Calendar& calendar, Date now) {
    return layOutProofTimelines(readProofTimelineRuns(history, destinations, since),
                                readProofTimelineOutcomes(history, destinations, since),
                                destinations, dayCount, calendar, now);
}

} // namespace stowlark
