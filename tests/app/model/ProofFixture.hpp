#pragma once

#include "app/model/AppModel.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/RepositoryDamage.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <QElapsedTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark::test {

/// ProofFixture is one destination in a local folder, backed up through an application model
/// that runs the real restic, and the means to damage its repository the ways disks and
/// crashes do.
class ProofFixture : public ModelFixture {
public:
    static constexpr const char* password = "correct horse";

    Repository destination = folderDestination("Local", folder / "repo");
    SourceSet documents = sourceSet("Documents", {destination.id});

    void SetUp() override {
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        writeFile(folder / "source/photo.raw", pseudoRandomBytes(1024 * 1024, 3));
        documents.paths = {(folder / "source").string()};
        credentials->setSecret(password, SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {documents});
    }

    std::filesystem::path repository() const { return folder / "repo"; }

    std::unique_ptr<AppModel> makeResticModel() {
        auto chosen = options();
        chosen.resticExecutable = resticExecutable;
        return std::make_unique<AppModel>(notifier, chosen);
    }

    /// waitUntil runs the event loop until the condition holds, for three minutes at most.
    static bool waitUntil(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 180'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    bool backUp(AppModel& model) const {
        model.backUpNow(destination);
        return waitUntil([&] { return model.state().runningRepositories.empty(); }) &&
               !model.state().lastError;
    }

    /// check presses a check as the Proof section's buttons do and waits for its end.
    bool check(AppModel& model, bool deep) const {
        model.startCheck(destination, deep);
        return waitUntil([&] { return model.state().activity.empty(); });
    }

    /// drill presses "Test a restore" and waits for its end.
    bool drill(AppModel& model) const {
        model.startDrill(destination);
        return waitUntil([&] { return model.state().activity.empty(); });
    }

    using PackPlace = test::PackPlace;

    /// firstBlobOf is the first blob of the first pack holding only blobs of the type.
    PackPlace firstBlobOf(const std::string& type) const {
        return test::firstBlobOf(repository(), password, type);
    }

    static void overwrite(const std::filesystem::path& file, std::int64_t offset,
                          std::int64_t count) {
        test::overwrite(file, offset, count);
    }

    static void damageMiddle(const PackPlace& place) { test::damageMiddle(place); }

    /// damageOnlyFileIn overwrites 20 bytes in the middle of the one file of a folder.
    void damageOnlyFileIn(const std::string& folderName) const {
        const auto files = filesUnder(repository() / folderName);
        ASSERT_EQ(files.size(), 1u) << folderName;
        overwrite(files[0], static_cast<std::int64_t>(std::filesystem::file_size(files[0])) / 2,
                  20);
    }

    /// killBackupMidway starts a slow backup of this computer and kills it (SIGKILL) once it
    /// holds its lock, as a crash or a power cut would; its lock stays behind.
    void killBackupMidway() const {
        writeFile(folder / "big/random.bin", pseudoRandomBytes(4 * 1024 * 1024, 9));
        const std::string executable(resticExecutable);
        const std::string repo = repository().string();
        const std::string source = (folder / "big").string();
        const std::string cache = (folder / "killed-cache").string();
        // Everything the child needs is made before the fork: the test runs threads.
        const std::string passwordVariable = std::string("RESTIC_PASSWORD=") + password;
        char* const environment[] = {const_cast<char*>(passwordVariable.c_str()), nullptr};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execle(executable.c_str(), executable.c_str(), "-r", repo.c_str(), "--cache-dir",
                     cache.c_str(), "--limit-upload", "64", "backup", "-q", source.c_str(),
                     static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
        const bool locked = waitForLockFile(repository());
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(locked) << "the backup never took its lock";
        ASSERT_FALSE(lockFiles(repository()).empty());
    }

    /// errorLines are the Log's lines at "Errors only".
    std::vector<LogEntry> errorLines(const AppModel& model) const {
        return model.history().logEntries(std::nullopt, LogLevel::error, 100);
    }

    std::vector<StowlarkNotification> notificationsOf(StowlarkNotification::Kind kind) const {
        std::vector<StowlarkNotification> found;
        for (const auto& notification : notifier->storage()) {
            if (notification.kind == kind) {
                found.push_back(notification);
            }
        }
        return found;
    }
};

} // namespace stowlark::test
