/*
 * Turns the model's state for one destination into the plain content its card shows, so the card
 * widget only lays out what is worked out here. destinationDetailContent looks the destination up
 * by id in each of the state's maps, any of which may lack it, and derives the enabled flags from
 * whether an activity or a running backup is recorded for it. skippedFilesSentence builds the
 * sentence about files the last backup could not read.
 */
#include "app/screens/destinations/DestinationDetailContent.hpp"

#include "app/model/BackupRoutes.hpp"
#include "core/text/NameList.hpp"

#include <algorithm>

namespace stowlark {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// entryOf returns a copy of the mapped value, so the content never points into the state's maps;
// an id missing from the map gives nullopt.
template <typename Map>
std::optional<typename Map::mapped_type> entryOf(const Map& map, const RepositoryID& id) {
    const auto found = map.find(id);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}
} // namespace

DestinationDetailContent destinationDetailContent(const AppModelState& state,
                                                  const Repository& repository, Date now) {
    const auto assessment = entryOf(state.assessments, repository.id);
    const auto activity = entryOf(state.activity, repository.id);
    const bool backupRunning = state.runningRepositories.contains(repository.id);
    DestinationDetailContent content;
    content.badgeState = assessment ? assessment->state : HealthState::attention;
    content.kindName = text(repository.backend.kindName());
    content.name = text(repository.name);
    content.location = text(repository.resticLocation());
    if (assessment) {
        // The headline is dropped when any finding carries the same message, so the card does not
        // say it twice; with no findings it is always kept.
        const bool repeated =
            std::ranges::any_of(assessment->findings, [&](const HealthFinding& finding) {
                return finding.message == assessment->headline;
            });
        if (!repeated) {
            content.headline = text(assessment->headline);
        }
        content.findings = assessment->findings;
    }
    content.activity =
        activityRowContent(activity, entryOf(state.lastOutcome, repository.id), now, assessment);
    // Any recorded activity disables the actions and removal; Stop stays shown but not offered
    // once the activity says the backup is stopping.
    content.actionsEnabled = !activity;
    content.showsStop = backupRunning;
    content.stopEnabled = backupRunning && !(activity && activity->isStoppingBackup());
    content.removeEnabled = !activity && !backupRunning;
    content.offersPasswordEntry = state.passwordRefusedRepositories.contains(repository.id);
    if (const auto skipped = entryOf(state.skippedFiles, repository.id)) {
        content.skippedFiles = skippedFilesSentence(*skipped);
    }
    content.offersBackUpHere = !backsUpInto(state, repository.id);
    content.accessibleLabel = QStringLiteral("Destination ") + content.name;
    content.removeAccessibleLabel = QStringLiteral("Remove ") + content.name;
    return content;
}

QString skippedFilesSentence(const SkippedFiles& skipped) {
    // count adds the listed names to the ones left out, so one listed and zero more reads
    // singular, while one listed and two more reads plural.
    const auto count = static_cast<std::int64_t>(skipped.listed.size()) + skipped.more;
    return text((count == 1 ? "Not in the last backup, since it could not be read: "
                            : "Not in the last backup, since they could not be read: ") +
                listedNames(skipped.listed, skipped.more) + ".");
}

} // namespace stowlark
