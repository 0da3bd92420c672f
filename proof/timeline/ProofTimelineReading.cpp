#include "proof/timeline/ProofTimelineReading.hpp"

#include "core/history/HistoryStore.hpp"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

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
    using OfDestination = ProofTimelineOutcomes::OfDestination;
    std::unordered_map<std::string, OfDestination, TextHash, std::equal_to<>> byText;
    for (const auto& id : destinations) {
        byText[id.description()];
    }
    // A check or drill that cannot be read leaves its destination's checks or drills out: in
    // part, they would show days without a check that had one. A read that fails leaves them
    // all out.
    const auto outline = [&](auto read, std::vector<OutcomeOutline> OfDestination::*outcomes) {
        std::unordered_set<std::string_view> unreadable;
        try {
            (history.*read)(since, [&](const OutcomeOutlineRow& row) {
                const auto found = byText.find(row.repositoryID);
                if (found == byText.end()) {
                    return;
                }
                if (row.outline) {
                    (found->second.*outcomes).push_back(*row.outline);
                } else {
                    unreadable.insert(found->first);
                }
            });
        } catch (const std::exception&) {
            for (auto& [text, ofDestination] : byText) {
                unreadable.insert(text);
            }
        }
        for (const auto text : unreadable) {
            (byText.find(text)->second.*outcomes).clear();
        }
    };
    outline(&HistoryStore::outlineChecks, &OfDestination::checks);
    outline(&HistoryStore::outlineDrills, &OfDestination::drills);
    ProofTimelineOutcomes outcomes;
    for (const auto& id : destinations) {
        if (auto found = byText.find(id.description()); found != byText.end()) {
            outcomes.byDestination.emplace(id, std::move(found->second));
            byText.erase(found);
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
