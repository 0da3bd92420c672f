#pragma once

// What the backup engine's tests of every tier share: an engine wired as the application
// wires it, over a history file, a run queue and a snapshot service of the test's own.

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Hostname.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stowlark::test {

/// quickRetries retries as the standard policy does, with pauses of about a second.
inline RetryPolicy quickRetries(std::int64_t attempts = 4) {
    return RetryPolicy{attempts, 0.01, 3, 1800, 0.2};
}

/// waitUntil polls a condition for up to two minutes; false when it never came true.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// EngineWorld is one backup engine and everything it works with, in a temporary folder.
struct EngineWorld {
    /// password is the repository password of every destination the world makes.
    static constexpr const char* password = "engine test password";

    explicit EngineWorld(
        std::shared_ptr<SnapshotBackend> backend =
            std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots),
        RetryPolicy policy = RetryPolicy::standard(),
        std::filesystem::path restic = resticExecutable)
        : driver(std::make_shared<ResticDriver>(restic, folder / "cache")),
          snapshots(std::make_shared<SnapshotService>(
              folder / "snapshot", folder / "snapshots-in-flight.json", std::move(backend), 1)),
          retryPolicy(policy) {}

    /// engine is made on first use, so that a test can change the world's parts first.
    BackupEngine& engine() {
        if (!engine_) {
            engine_ = std::make_unique<BackupEngine>(
                driver, std::make_shared<RepositoryResolver>(credentials), history, queue,
                snapshots, StaleLockDetector(Hostname::current(), isProcessAlive), clock,
                retryPolicy, Hostname::current());
        }
        return *engine_;
    }

    /// destination is a local-folder destination at the path whose password is stored.
    Repository destination(const std::filesystem::path& path) {
        Repository repository;
        repository.id = RepositoryID::random();
        repository.name = "Test destination";
        repository.backend = RepositoryBackend::localFolder(path.string());
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        return repository;
    }

    /// initializedDestination is a destination with a new repository at folder/name.
    Repository initializedDestination(const std::string& name = "repo") {
        auto repository = destination(folder / name);
        driver->initializeRepository(reference(repository));
        return repository;
    }

    ResticRepositoryReference reference(const Repository& repository) const {
        return RepositoryResolver(credentials).reference(repository);
    }

    /// sourceSet backs up the given paths, with no exclusion rules.
    static SourceSet sourceSet(std::vector<std::string> paths) {
        SourceSet set;
        set.id = SourceSetID::random();
        set.name = "Documents";
        set.paths = std::move(paths);
        return set;
    }

    /// lines are the history's log messages of one destination, oldest first. The history
    /// lists the newest first, lines of one instant the last written first.
    std::vector<std::string> lines(const RepositoryID& repository) const {
        auto entries = history->logEntries(std::nullopt, LogLevel::debug, 1000);
        std::reverse(entries.begin(), entries.end());
        std::vector<std::string> messages;
        for (const auto& entry : entries) {
            if (entry.repositoryID == repository.description()) {
                messages.push_back(entry.message);
            }
        }
        return messages;
    }

    /// onlyRun is the destination's one run record; the test fails when there is not exactly
    /// one.
    RunRecord onlyRun(const RepositoryID& repository) const {
        const auto runs = history->recentRuns(100, repository);
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? RunRecord() : runs.front();
    }

    TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    std::shared_ptr<BackupQueue> queue = std::make_shared<BackupQueue>(2);
    std::shared_ptr<SnapshotService> snapshots;
    std::shared_ptr<const ClockProviding> clock = std::make_shared<SystemClock>();
    RetryPolicy retryPolicy;

private:
    std::unique_ptr<BackupEngine> engine_;
};

} // namespace stowlark::test
