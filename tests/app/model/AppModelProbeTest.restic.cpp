#include "app/model/AppModel.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <QElapsedTimer>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

class AppModelProbeTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Local", folder / "repo");
    std::filesystem::path database = folder / "privacy/TCC.db";

    void SetUp() override {
        // A readable privacy database is what makes the application count as granted.
        writeFile(database, "not a database, only read");
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {sourceSet("Documents", {destination.id})});
    }

    std::unique_ptr<AppModel> makeProbingModel() {
        auto settings = options();
        settings.privacyDatabases = {database};
        return std::make_unique<AppModel>(notifier, settings);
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

TEST_F(AppModelProbeTest, AFailureThatIsNotARefusalLeavesTheEnginesStatusAlone) {
    credentials->setSecret("wrong password", SecretKind::repositoryPassword, destination.id);
    const auto model = makeProbingModel();
    ASSERT_TRUE(waitForProbe(*model));
    EXPECT_EQ(model->state().engineFullDiskAccess, FullDiskAccess::Status::unknown);
    EXPECT_FALSE(model->engineLacksFullDiskAccess());
}

TEST_F(AppModelProbeTest, WithoutAStoredPasswordNoProbeStarts) {
    credentials->deleteAllSecrets(destination.id);
    const auto model = makeProbingModel();
    EXPECT_FALSE(model->isProbingEngineAccess());
}

} // namespace
} // namespace stowlark::test
