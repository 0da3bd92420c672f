#pragma once

#include "app/model/AppModel.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/AwakeClock.hpp"
#include "core/system/Clock.hpp"
#include "core/system/FreeSpaceReader.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "platform/sandbox/SandboxFileAccess.hpp"
#include "setup/destinations/FullDiskAccess.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace stowlark::test {

/// ModelFixture builds application models over a temporary support folder, a test clock,
/// stub power and network, in-memory secrets and removable disks of its own.
class ModelFixture : public testing::Test {
protected:
    static inline const Date start = dateFromUnixSeconds(1'800'000'000); // 2027-01-15 08:00 UTC

    TemporaryFolder folder;
    std::filesystem::path support = folder / "support";
    /// media is the user's media folder: each folder made in it stands for a mounted disk,
    /// until its disk is unmounted.
    std::filesystem::path media = folder / "media" / "someone";
    std::shared_ptr<std::set<std::filesystem::path>> unmounted =
        std::make_shared<std::set<std::filesystem::path>>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(start);
    /// awake is the time the computer spends awake, which moves only when a test moves it:
    /// the time a backup goes without progress and a free-space read waits.
    std::shared_ptr<TestAwakeClock> awake = std::make_shared<TestAwakeClock>();
    std::shared_ptr<StubPowerState> power =
        std::make_shared<StubPowerState>(std::nullopt, true, false);
    std::shared_ptr<StubNetworkState> network =
        std::make_shared<StubNetworkState>(true, false, false);
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RecordingNotificationPresenter> notifier =
        std::make_shared<RecordingNotificationPresenter>();
    std::map<std::string, std::string> environment;
    /// program is the program the models run as: in the bin folder of a tree that is not an
    /// installed one, so no model registers at login until a test calls install().
    std::filesystem::path program = folder / "prefix/bin/stowlark";

    /// install marks the program's tree as `cmake --install` does.
    void install() const {
        writeFile(folder / "prefix/share/stowlark/installation", "installed\n");
    }

    AppModel::Options options() const {
        return AppModel::Options{
            .supportFolder = support,
            .cacheFolder = folder / "cache",
            .resticExecutable = test::resticExecutable,
            .temporaryFolder = folder / "tmp",
            .clock = clock,
            .awakeClock = awake,
            .power = power,
            .network = network,
            .verificationNetwork = network,
            .calendar = Calendar("UTC"),
            .credentials = credentials,
            .removableDisks = RemovableDisks(
                "someone",
                [media = media, unmounted = unmounted](const std::filesystem::path& volume) {
                    std::error_code ignored;
                    return volume.parent_path() == media &&
                           std::filesystem::is_directory(volume, ignored) &&
                           !unmounted->contains(volume);
                },
                folder.path()),
            .settingsFile = QString::fromStdString((folder / "settings.ini").string()),
            .loginItem = LoginItem(folder / "autostart", program),
            .sandbox = sandboxAnswering(FullDiskAccess::Status::granted),
            .environment = fixedEnvironment(environment),
            .watchesSystem = false,
            .freeSpace = std::make_shared<const FreeSpaceReader>(
                FreeSpaceReader::standardWait, FreeSpaceReader::readFileSystem,
                FreeSpaceReader::notAnsweringBound, awake),
        };
    }

    /// sandboxAnswering is a sandbox of the fixture's own whose access reads as given:
    /// granted outside a sandbox, denied from a Flatpak record without the home folder,
    /// unknown from a record that cannot be read. Tests start from granted, as the application
    /// runs outside a sandbox, so each refresh probes the engine's access as it does there.
    SandboxFileAccess::Sandbox sandboxAnswering(FullDiskAccess::Status status) const {
        const auto root = folder / "sandbox" / std::to_string(static_cast<int>(status));
        std::filesystem::create_directories(root);
        const auto record = SandboxFileAccess::flatpakRecord(root);
        if (status == FullDiskAccess::Status::denied && !std::filesystem::exists(record)) {
            writeFile(record, "[Application]\nname=org.example.Test\n\n[Context]\n"
                              "filesystems=xdg-download;\n");
        } else if (status == FullDiskAccess::Status::unknown) {
            std::filesystem::create_directories(record);
        }
        return {.root = root, .environment = fixedEnvironment({}), .snapctl = "snapctl"};
    }

    /// makeModel builds a model and waits until its first refresh has read the history, as
    /// the screens show it from then on; the first tick waits for the test's processEvents.
    std::unique_ptr<AppModel> makeModel() { return makeModel(options()); }
    std::unique_ptr<AppModel> makeModel(AppModel::Options settings) {
        auto model = std::make_unique<AppModel>(notifier, std::move(settings));
        EXPECT_TRUE(waitForFirstRefresh(*model));
        return model;
    }

    /// configure writes the configuration the next model loads, with a saved password for
    /// each destination that has none yet, as a set-up destination has: the model's search
    /// for missing passwords at start then finds none and changes nothing.
    void configure(const std::vector<Repository>& repositories,
                   const std::vector<SourceSet>& sourceSets) {
        RepositoryStore store(support / "repositories.json");
        store.mutate([&](RepositoryConfiguration& configuration) {
            configuration.repositories = repositories;
            configuration.sourceSets = sourceSets;
        });
        for (const auto& repository : repositories) {
            if (!credentials->secret(SecretKind::repositoryPassword, repository.id)) {
                credentials->setSecret("password", SecretKind::repositoryPassword, repository.id);
            }
        }
    }

    /// recordProvenAndStale writes a history in which `healthy` was backed up, checked both
    /// ways and drilled at the start, and `stale` was last backed up 30 hours before it.
    void recordProvenAndStale(const RepositoryID& healthy, const RepositoryID& stale) const {
        HistoryStore history(support / "history.sqlite");
        history.record(
            HistoryBuilder::run(healthy, RunKind::backup, RunOutcome::succeeded, start, start));
        for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
            history.record(HistoryBuilder::check(healthy, kind, start));
        }
        history.record(HistoryBuilder::drill(healthy, start));
        const auto old = start - std::chrono::hours(30);
        history.record(
            HistoryBuilder::run(stale, RunKind::backup, RunOutcome::succeeded, old, old));
    }

    /// configureProvenAndStale configures two destinations backed up by one folder set, with
    /// the history recordProvenAndStale writes for them; returns them, the healthy one first.
    std::pair<Repository, Repository> configureProvenAndStale() {
        const auto healthy = folderDestination("Healthy", folder / "healthy");
        const auto stale = folderDestination("Stale", folder / "stale");
        configure({healthy, stale}, {sourceSet("Everything", {healthy.id, stale.id})});
        recordProvenAndStale(healthy.id, stale.id);
        return {healthy, stale};
    }

    static Repository folderDestination(const std::string& name,
                                        const std::filesystem::path& path) {
        return Repository{.id = RepositoryID::random(),
                          .name = name,
                          .backend = RepositoryBackend::localFolder(path.string()),
                          .createdAt = start,
                          .resticRepositoryID = std::nullopt,
                          .isPaused = false,
                          .structureCheckIntervalDays = 7,
                          .readDataCheckIntervalDays = 30,
                          .readDataPercentage = 5,
                          .restoreDrillIntervalDays = 14,
                          .drillFileCount = 5};
    }

    /// configureTwoBackups configures, under the folder, two destinations backed up by hand
    /// from one folder set, and makes their repositories with real restic.
    std::vector<Repository> configureTwoBackups(const std::filesystem::path& under) {
        const auto source = under / "source";
        writeFile(source / "file.txt", "contents");
        const std::vector destinations{folderDestination("First", under / "first"),
                                       folderDestination("Second", under / "second")};
        auto everything = sourceSet("Everything", {destinations[0].id, destinations[1].id},
                                    BackupSchedule::manual());
        everything.paths = {source.string()};
        configure(destinations, {everything});
        ResticDriver driver(resticExecutable, under / "setup-cache");
        for (const auto& destination : destinations) {
            driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        }
        return destinations;
    }

    static Repository diskDestination(const std::string& name, const std::string& volume) {
        auto repository = folderDestination(name, "/");
        repository.backend = RepositoryBackend::externalDisk(volume, "Backups", std::nullopt);
        return repository;
    }

    static SourceSet sourceSet(const std::string& name, std::vector<RepositoryID> destinations,
                               BackupSchedule schedule = BackupSchedule::hourly()) {
        return SourceSet{.id = SourceSetID::random(),
                         .name = name,
                         .paths = {"/home/someone/Documents"},
                         .excludes = {},
                         .destinationIDs = std::move(destinations),
                         .schedule = schedule,
                         .isEnabled = true,
                         .stayOnOneFileSystem = true};
    }

    /// logMessages are the model's log lines of a category, oldest first.
    static std::vector<std::string> logMessages(const AppModel& model,
                                                const std::string& category) {
        auto entries = model.history().logEntries(std::nullopt, LogLevel::debug, 1000);
        std::vector<std::string> messages;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->category == category) {
                messages.push_back(it->message);
            }
        }
        return messages;
    }

    /// processEvents runs what is queued on the GUI thread, the first tick included.
    static void processEvents() { QCoreApplication::processEvents(); }

    /// settle runs the event loop until no task of the model runs, for two minutes at most.
    static bool settle(const AppModel& model) {
        QElapsedTimer timer;
        timer.start();
        while (!model.state().activity.empty() && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return model.state().activity.empty();
    }
};

} // namespace stowlark::test
