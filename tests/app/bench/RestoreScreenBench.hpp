#pragma once

// The restore screen as its benchmarks open it: a model with one destination, and a folder
// opened as the user opens it while the GUI thread is watched, until the screen is usable.

#include "app/model/AppModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "tests/app/bench/BenchModel.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <set>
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

/// settleMs is how long the watch goes on once the screen is usable: the work the arrival
/// queued (the list's current row, the screen reader's events, a second paint) runs then.
constexpr int settleMs = 150;

/// RestoreScreen is a new restore screen, shown in an active window with the newest version
/// open.
class RestoreScreen {
public:
    explicit RestoreScreen(AppModel& model) : view_(model) {
        view_.resize(900, 600);
        view_.show();
        view_.activateWindow();
        waitUntil([&] { return !browser().isLoading() && view_.isActiveWindow(); });
        if (!browser().currentSnapshot()) {
            throw std::runtime_error("the screen opened no version");
        }
        list_ = view_.findChild<QTreeView*>(QStringLiteral("snapshots.list"));
        painted_.watched = list_;
    }

    BrowserModel& browser() const { return view_.browser(); }
    QTreeView& list() const { return *list_; }

    /// open opens the folder from the focused list, as Return on its row does, and watches the
    /// GUI thread until the list holds its rows, shown and painted, and the event loop settled.
    Shown open(const std::string& storedPath, std::size_t rows) {
        BrowsedItem folder;
        folder.storedPath = storedPath;
        folder.name = std::filesystem::path(storedPath).filename().string();
        folder.isDirectory = true;
        list_->setFocus(Qt::OtherFocusReason);
        return watchUntilUsable([&] { browser().open(folder); }, rows);
    }

    /// back presses Back and watches until the listing it returns to is usable.
    Shown back(std::size_t rows) {
        auto* button = view_.findChild<QPushButton*>(QStringLiteral("snapshots.back"));
        return watchUntilUsable([&] { button->click(); }, rows);
    }

private:
    Shown watchUntilUsable(const std::function<void()>& step, std::size_t rows) {
        // Only the address: holding the listing left would keep its release out of the watch.
        const auto* before = browser().sharedItems().get();
        int paintsAtArrival = -1;
        double usableSeconds = 0;
        QElapsedTimer settled;
        GuiThreadWatch watch;
        step();
        while (!settled.isValid() || settled.elapsed() < settleMs) {
            if (watch.elapsedMs() > 600'000) {
                throw std::runtime_error("the screen did not get there in time");
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const bool arrived =
                browser().sharedItems().get() != before && !browser().isLoading() &&
                static_cast<std::size_t>(list_->model()->rowCount()) == rows && list_->isVisible();
            if (arrived && paintsAtArrival < 0) {
                paintsAtArrival = painted_.count;
            }
            if (paintsAtArrival >= 0 && painted_.count > paintsAtArrival && !settled.isValid()) {
                settled.start();
                usableSeconds = watch.elapsedSeconds();
            }
        }
        auto shown = watch.stop();
        // How long the step took is until the screen was usable, the settling aside.
        shown.seconds = usableSeconds;
        return shown;
    }

    mutable SnapshotsView view_;
    QTreeView* list_ = nullptr;
    Painted painted_;
};

/// showFolder builds a new restore screen, lets it open the newest version, and then watches
/// the opening of the folder until the screen is usable.
inline Shown showFolder(AppModel& model, const std::string& storedPath, std::size_t rows) {
    RestoreScreen screen(model);
    return screen.open(storedPath, rows);
}

} // namespace stowlark::bench
