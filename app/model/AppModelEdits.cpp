// AppModel: edits of the destinations and source sets.
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/model/BackupRoutes.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "core/system/UserFolders.hpp"
#include "core/text/Counted.hpp"
#include "setup/destinations/DestinationSafety.hpp"

#include <QSettings>

#include <algorithm>
#include <fmt/format.h>

namespace stowlark {

namespace {

// listInEverySet makes every source set that does not list the destination back up into it.
void listInEverySet(RepositoryConfiguration& configuration, const RepositoryID& id) {
    for (auto& set : configuration.sourceSets) {
        if (!set.backsUpInto(id)) {
            set.destinationIDs.push_back(id);
        }
    }
}

// awaitingNotSaved is what a destination to back up into says when the note that the first
// folder set is to list it could not be written.
constexpr std::string_view awaitingNotSaved =
    "Could not save the change: the settings file could not be written, so a folder set made "
    "later would not back up into this destination. Press Back up here on its card once "
    "folders are chosen.";

SourceSet* findSet(RepositoryConfiguration& configuration, const SourceSetID& id) {
    const auto found = std::ranges::find_if(configuration.sourceSets,
                                            [&](const SourceSet& set) { return set.id == id; });
    return found == configuration.sourceSets.end() ? nullptr : &*found;
}

} // namespace

std::optional<std::string>
AppModel::saveEdit(const std::function<void(RepositoryConfiguration&)>& edit) {
    try {
        store_->mutate(edit);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string("Could not save the change: ") + error.what();
    }
}

std::optional<std::string>
AppModel::destinationInside(const std::vector<std::string>& folders) const {
    const auto home = UserFolders::home(options_.environment);
    for (const auto& repository : state_.repositories) {
        if (repository.backend.isNetworked()) {
            continue;
        }
        const auto location = repository.backend.resticLocation(options_.removableDisks);
        // The verdict's own sentences speak of a destination being chosen; here the chosen
        // folder is a source, so the sentence names the destination it would swallow.
        const auto verdict = DestinationSafety::containment(location, folders, home);
        if (verdict.is<DestinationSafety::Verdict::InsideBackedUpFolder>()) {
            return fmt::format("“{}” keeps its backup in {}, inside the folder you chose; backing "
                               "it up would copy the backup into itself.",
                               repository.name, location);
        }
        if (verdict.is<DestinationSafety::Verdict::ContainsBackedUpFolder>()) {
            return fmt::format("“{}” keeps its backup in {}, around the folder you chose; backing "
                               "it up would copy the backup into itself.",
                               repository.name, location);
        }
    }
    return std::nullopt;
}

bool AppModel::isAwaitingFolders(const RepositoryID& id) const {
    const auto settings = AppSettings::open(options_.settingsFile);
    const auto awaiting = AppSettings::read(*settings, AppSettings::awaitingFolders);
    return std::ranges::find(awaiting, id.description()) != awaiting.end();
}

bool AppModel::awaitFolders(const RepositoryID& id) const {
    const auto settings = AppSettings::open(options_.settingsFile);
    auto awaiting = AppSettings::read(*settings, AppSettings::awaitingFolders);
    if (std::ranges::find(awaiting, id.description()) != awaiting.end()) {
        return true;
    }
    awaiting.push_back(id.description());
    return AppSettings::write(*settings, AppSettings::awaitingFolders, awaiting);
}

std::optional<std::string> AppModel::addRepository(const Repository& repository, bool backUpInto) {
    bool setless = false;
    // A failed save is reported, not logged as an addition that did not happen.
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            setless = configuration.sourceSets.empty();
            if (backUpInto) {
                listInEverySet(configuration, repository.id);
            }
        })) {
        return failure;
    }
    // Noted before the refresh, which then reads it as backed up into.
    const bool noted = !backUpInto || !setless || awaitFolders(repository.id);
    refresh();
    history_->log(LogLevel::info, "destinations", "Added a destination.", repository.id);
    if (!noted) {
        return std::string(awaitingNotSaved);
    }
    return std::nullopt;
}

void AppModel::backUpHere(const Repository& repository) {
    const auto say = [&](std::string sentence) {
        publish([&](AppModelState& state) {
            state.lastOutcome.insert_or_assign(
                repository.id,
                ActivityOutcome{std::move(sentence), RunVerdict::notRun, options_.clock->now()});
        });
    };
    bool setless = false;
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            setless = configuration.sourceSets.empty();
            listInEverySet(configuration, repository.id);
        })) {
        say(std::move(*failure));
        return;
    }
    // Noted before the lists are read again, which then tell that it is backed up into.
    const bool noted = !setless || awaitFolders(repository.id);
    publish([&](AppModelState& state) { reloadLists(state); });
    if (!noted) {
        say(std::string(awaitingNotSaved));
        return;
    }
    if (awaitsFolders(state_, repository.id)) {
        say(noFolderChosenSentence(repository));
        refresh();
        return;
    }
    history_->log(LogLevel::info, "sources",
                  fmt::format("This computer now backs up into “{}”.", repository.name),
                  repository.id);
    backUpNow(repository);
    refresh();
}

std::optional<std::string> AppModel::removeRepository(const Repository& repository) {
    const auto& id = repository.id;
    // Forgetting a destination does not stop restic: its work would run on unseen, and a
    // check or a restore test cannot be stopped on its own. So a busy destination stays.
    if (state_.runningRepositories.contains(id) || state_.activity.contains(id)) {
        return fmt::format("Something is running on “{}”. Stop its backup, or wait until "
                           "its check or restore test has finished, then remove it.",
                           repository.name);
    }
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            std::erase_if(configuration.repositories,
                          [&](const Repository& each) { return each.id == id; });
            for (auto& set : configuration.sourceSets) {
                std::erase(set.destinationIDs, id);
            }
        })) {
        return failure;
    }
    refresh();
    history_->log(LogLevel::info, "destinations",
                  "Removed a destination from Stowlark. The backup itself was left untouched.", id);
    return std::nullopt;
}

std::optional<std::string> AppModel::addSourceFolders(const std::vector<std::string>& paths,
                                                      const std::optional<SourceSetID>& sourceSet) {
    std::vector<std::string> folders;
    std::ranges::copy_if(paths, std::back_inserter(folders),
                         [](const std::string& path) { return !path.empty(); });
    if (folders.empty()) {
        return std::nullopt;
    }
    // A folder around a destination would back the backup up into itself, again and again.
    if (auto refusal = destinationInside(folders)) {
        return refusal;
    }
    const auto settings = AppSettings::open(options_.settingsFile);
    const auto awaiting = AppSettings::read(*settings, AppSettings::awaitingFolders);
    bool madeFirstSet = false;
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            SourceSet* target = sourceSet ? findSet(configuration, *sourceSet) : nullptr;
            if (target == nullptr && !configuration.sourceSets.empty()) {
                target = &configuration.sourceSets.front();
            }
            if (target == nullptr) {
                SourceSet created{.id = SourceSetID::random(),
                                  .name = "What I keep",
                                  .paths = folders,
                                  .excludes = DefaultExcludeCatalog::ruleSet(),
                                  .destinationIDs = {},
                                  .schedule = BackupSchedule::hourly(),
                                  .isEnabled = true,
                                  .stayOnOneFileSystem = true};
                // Only the destinations this computer was to back up into: one no set lists
                // is otherwise kept for restoring, and receives nothing until Back up here.
                for (const auto& repository : configuration.repositories) {
                    if (std::ranges::find(awaiting, repository.id.description()) !=
                        awaiting.end()) {
                        created.destinationIDs.push_back(repository.id);
                    }
                }
                configuration.sourceSets.push_back(std::move(created));
                madeFirstSet = true;
                return;
            }
            for (const auto& folder : folders) {
                if (std::ranges::find(target->paths, folder) == target->paths.end()) {
                    target->paths.push_back(folder);
                }
            }
        })) {
        return failure;
    }
    if (madeFirstSet) {
        // The set now says where this computer backs up; a note left would wrongly list a
        // destination in a later first set.
        AppSettings::write(*settings, AppSettings::awaitingFolders, {});
    }
    publish([&](AppModelState& state) { reloadLists(state); });
    followSourcesForSnapshots();
    history_->log(LogLevel::info, "sources",
                  fmt::format("Added {} to the backup.",
                              counted(static_cast<std::int64_t>(folders.size()), "folder")));
    return std::nullopt;
}

std::optional<std::string> AppModel::removeSourceFolder(const std::string& path,
                                                        const SourceSetID& sourceSet) {
    bool removed = false;
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            if (auto* set = findSet(configuration, sourceSet)) {
                removed = std::erase(set->paths, path) > 0;
            }
        })) {
        return failure;
    }
    publish([&](AppModelState& state) { reloadLists(state); });
    followSourcesForSnapshots();
    if (removed) {
        history_->log(LogLevel::info, "sources",
                      "Stopped backing up a folder. Existing snapshots keep what they already "
                      "hold.");
    }
    return std::nullopt;
}

std::optional<std::string> AppModel::setSchedule(const BackupSchedule& schedule,
                                                 const SourceSetID& sourceSet) {
    bool matched = false;
    if (auto failure = saveEdit([&](RepositoryConfiguration& configuration) {
            if (auto* set = findSet(configuration, sourceSet)) {
                set->schedule = schedule;
                matched = true;
            }
        })) {
        return failure;
    }
    publish([&](AppModelState& state) { reloadLists(state); });
    followSourcesForSnapshots();
    if (matched) {
        history_->log(LogLevel::info, "sources",
                      fmt::format("Schedule changed to {}.", schedule.displayName()));
    }
    return std::nullopt;
}

} // namespace stowlark
