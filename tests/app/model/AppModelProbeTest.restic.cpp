#include "app/model/AppModel.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <QElapsedTimer>
#include <gmock/gmock.h>
#include <unistd.h>

namespace stowlark::test {
namespace {

class AppModelProbeTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Local", folder / "repo");
    std::filesystem::path home = folder / "home";

    void SetUp() override {
        // The engine is asked to read the home folder; a large tree below it must not make
        // the probe read it all.
        writeFile(home / "Documents/letter.txt", "dear");
        environment["HOME"] = home.string();
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {sourceSet("Documents", {destination.id})});
    }

    /// makeProbingModel runs, as every model of the fixture, outside a sandbox, where the
    /// application itself reads the user's files, so its refresh probes the engine.
    std::unique_ptr<AppModel>
    makeProbingModel(std::optional<std::filesystem::path> restic = std::nullopt) {
        auto settings = options();
        settings.resticExecutable = restic.value_or(resticExecutable);
        return std::make_unique<AppModel>(notifier, settings);
    }

    /// resticRefusedHome is a restic that the home folder refuses to list: as root, the
    /// real restic run as the user nobody, given the repository and cache; otherwise the
    /// real restic before a home folder closed to everyone.
    std::filesystem::path resticRefusedHome() {
        std::filesystem::create_directories(folder / "cache");
        if (geteuid() != 0) {
            std::filesystem::permissions(home, std::filesystem::perms::none);
            return resticExecutable;
        }
        // Nobody may pass through the test's folder to the repository, but not into home.
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_exec);
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        giveToNobody(folder / "repo");
        giveToNobody(folder / "cache");
        return writeResticAsNobody(folder / "engine");
    }

    static bool waitForProbe(const AppModel& model) {
        QElapsedTimer timer;
        timer.start();
        while (model.isProbingEngineAccess() && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !model.isProbingEngineAccess();
    }
};

TEST_F(AppModelProbeTest, ARefreshWithAccessProbesTheEngineOnceAtATime) {
    const auto model = makeProbingModel();
    EXPECT_EQ(model->state().fullDiskAccess, FullDiskAccess::Status::granted);
    // Construction's refresh started the probe; further passes do not start another.
    EXPECT_TRUE(model->isProbingEngineAccess());
    model->refresh();
    model->probeEngineFullDiskAccess();
    ASSERT_TRUE(waitForProbe(*model));
    EXPECT_EQ(model->state().engineFullDiskAccess, FullDiskAccess::Status::granted);
    EXPECT_FALSE(model->engineLacksFullDiskAccess());
}

// The application reads the user's files but its engine is refused them: the sources
// screen's mismatch rests on exactly this answer, and a later refresh asks again.
TEST_F(AppModelProbeTest, AnEngineRefusedTheHomeFolderIsDenied) {
    const auto model = makeProbingModel(resticRefusedHome());
    ASSERT_TRUE(waitForProbe(*model));
    EXPECT_EQ(model->state().fullDiskAccess, FullDiskAccess::Status::granted);
    EXPECT_EQ(model->state().engineFullDiskAccess, FullDiskAccess::Status::denied);
    EXPECT_TRUE(model->engineLacksFullDiskAccess());
    model->refresh();
    EXPECT_TRUE(model->isProbingEngineAccess());
    ASSERT_TRUE(waitForProbe(*model));
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
}

TEST_F(AppModelProbeTest, AFailureThatIsNotARefusalLeavesTheEnginesStatusAlone) {
    credentials->setSecret("wrong password", SecretKind::repositoryPassword, destination.id);
    const auto model = makeProbingModel();
    ASSERT_TRUE(waitForProbe(*model));
    EXPECT_EQ(model->state().engineFullDiskAccess, FullDiskAccess::Status::unknown);
    EXPECT_FALSE(model->engineLacksFullDiskAccess());
}

// The password is read on the probe's worker, never on the window's thread (the keyring may
// prompt, or not answer); without one the probe ends with no answer.
TEST_F(AppModelProbeTest, WithoutAStoredPasswordTheProbeConcludesNothing) {
    credentials->deleteAllSecrets(destination.id);
    const auto model = makeProbingModel();
    ASSERT_TRUE(waitForProbe(*model));
    EXPECT_EQ(model->state().engineFullDiskAccess, FullDiskAccess::Status::unknown);
    EXPECT_FALSE(model->engineLacksFullDiskAccess());
}

} // namespace
} // namespace stowlark::test
