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

/// ByText holds what is read of each destination under the identifier's upper-case text, as a
/// row stores it.
template <typename T> using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

template <typename T> ByText<T> byTextOf(const std::vector<RepositoryID>& destinations) {
    ByText<T> byText;
    for (const auto& id : destinations) {
        byText[id.description()];
    }
    return byText;
}

/// byDestination moves what was read of each destination to its identifier, once for a
/// destination listed twice.
template <typename T>
std::unordered_map<RepositoryID, T> byDestination(ByText<T>& byText,
                                                  const std::vector<RepositoryID>& destinations) {
    std::unordered_map<RepositoryID, T> moved;
    for (const auto& id : destinations) {
        if (auto found = byText.find(id.description()); found != byText.end()) {
            moved.emplace(id, std::move(found->second));
            byText.erase(found);
        }
    }
    return moved;
}

} // namespace

ProofTimelineRuns readProofTimelineRuns(const HistoryStore& history,
                                        const std::vector<RepositoryID>& destinations, Date since) {
    auto byText = byTextOf<std::vector<ProofTimelineRuns::Run>>(destinations);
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
    return ProofTimelineRuns{.byDestination = byDestination(byText, destinations)};
}

ProofTimelineOutcomes readProofTimelineOutcomes(const HistoryStore& history,
                                                const std::vector<RepositoryID>& destinations,
                                                Date since) {
    using OfDestination = ProofTimelineOutcomes::OfDestination;
    auto byText = byTextOf<OfDestination>(destinations);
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
    return ProofTimelineOutcomes{.byDestination = byDestination(byText, destinations)};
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
                const bool passed = check.verdict == RunVerdict::passed;
                own.addCheck(passed, check.finishedAt);
                overall.addCheck(passed, check.finishedAt);
            }
            for (const auto& drill : found->second.drills) {
                own.addDrill(drill.verdict, drill.finishedAt);
                overall.addDrill(drill.verdict, drill.finishedAt);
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
