/*
 * Derives the dashboard's values from the model state: which findings need attention, how many
 * destination cards fit across a width, and what one card is given. The card's inputs look up each
 * per-destination map by the repository's id.
 */
#include "app/screens/status/DashboardContent.hpp"

#include <algorithm>

namespace stowlark {

namespace {

constexpr int minimumCardWidth = 320;
constexpr int cardSpacing = 16;

// Gives a copy of the entry, or nullopt when the id has none, so a destination with no progress or
// activity yet leaves that input empty.
template <typename Map>
auto entryOf(const Map& map, const RepositoryID& id) -> std::optional<typename Map::mapped_type> {
    const auto found = map.find(id);
    if (found == map.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

std::vector<HealthFinding> attentionFindings(const AppModelState& model) {
    std::vector<HealthFinding> findings;
    for (const Repository& repository : model.repositories) {
        const auto assessment = model.assessments.find(repository.id);
        // Destinations with no assessment are skipped, as healthy ones are.
        if (assessment == model.assessments.end() ||
            assessment->second.state == HealthState::healthy) {
            continue;
        }
        // A destination's healthy facts (one kept for restoring) ask nothing of the user.
        std::ranges::copy_if(
            assessment->second.findings, std::back_inserter(findings),
            [](const HealthFinding& finding) { return finding.severity != HealthState::healthy; });
    }
    // Stable, by descending raw severity value, so equal severities keep the order they were
    // gathered in.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const HealthFinding& left, const HealthFinding& right) {
                         return rawValue(left.severity) > rawValue(right.severity);
                     });
    // Truncated only after sorting, so the most severe findings are the ones kept.
    if (findings.size() > attentionFindingsShown) {
        findings.resize(attentionFindingsShown);
    }
    return findings;
}

int destinationGridColumns(int width) {
    // Adding one spacing counts the gap after the last card: 656 gives 672/336 = 2 columns, 655
    // gives 1, and 100 gives 0, raised to 1.
    return std::max(1, (width + cardSpacing) / (minimumCardWidth + cardSpacing));
}

DestinationCardInputs dashboardCardInputs(const AppModelState& model,
                                          const Repository& repository) {
    return DestinationCardInputs{
        .repository = repository,
        .assessment = entryOf(model.assessments, repository.id),
        .progress = entryOf(model.progress, repository.id),
        .isRunning = model.runningRepositories.contains(repository.id),
        .lastBackup = entryOf(model.lastBackupByRepository, repository.id),
        .showsHeadline = false,
        .activity = entryOf(model.activity, repository.id),
        .outcome = entryOf(model.lastOutcome, repository.id),
    };
}

} // namespace stowlark
