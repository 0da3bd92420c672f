#pragma once

// The restore screen as its benchmarks open it: a model with one destination, and a folder
// shown while the GUI thread is watched.

#include "app/model/AppModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"

#include <QTreeView>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace stowlark::bench {

/// restoreModel is a model whose one destination, named name, is the repository in
/// repositoryFolder, opened with password.
inline std::unique_ptr<AppModel> restoreModel(const std::filesystem::path& support,
                                              const std::filesystem::path& repositoryFolder,
                                              const RepositoryID& repositoryID,
                                              const std::string& name,
                                              const std::string& password) {
    Repository repository;
    repository.id = repositoryID;
    repository.name = name;
    repository.backend = RepositoryBackend::localFolder(repositoryFolder.string());
    repository.structureCheckIntervalDays = 7;
    repository.readDataCheckIntervalDays = 30;
    repository.readDataPercentage = 5;
    repository.restoreDrillIntervalDays = 14;
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        c.repositories = {repository};
    });
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
    auto options = modelOptions(support, std::make_shared<SystemClock>(), credentials,
                                {{"HOME", (support / "home").string()}});
    return std::make_unique<AppModel>(std::make_shared<RecordingNotificationPresenter>(), options);
}

/// showFolder builds a new restore screen, lets it open the newest version, and then watches
/// the opening of the folder until the list holds its rows.
inline Shown showFolder(AppModel& model, const std::string& storedPath, std::size_t rows) {
    SnapshotsView view(model);
    view.resize(900, 600);
    view.show();
    auto& browser = view.browser();
    waitUntil([&] { return !browser.isLoading(); });
    if (!browser.currentSnapshot()) {
        throw std::runtime_error("the screen opened no version");
    }
    const auto* list = view.findChild<QTreeView*>(QStringLiteral("snapshots.list"));
    BrowsedItem folder;
    folder.storedPath = storedPath;
    folder.name = std::filesystem::path(storedPath).filename().string();
    folder.isDirectory = true;
    browser.open(folder);
    return waitUntil([&] {
        return !browser.isLoading() && static_cast<std::size_t>(list->model()->rowCount()) == rows;
    });
}

} // namespace stowlark::bench
