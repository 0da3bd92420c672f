#include "app/model/AppModel.hpp"

#include "app/screens/log/LogContent.hpp"
#include "engine/driver/ResticEngineLocator.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// reportedVersion asks the restic at the path for its version on its own, without the
// driver: the second word of its answer.
std::string reportedVersion(const fs::path& restic) {
    QProcess process;
    process.start(QString::fromStdString(restic.string()), {QStringLiteral("version")});
    if (!process.waitForFinished(30'000)) {
        return {};
    }
    const auto words = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char(' '));
    return words.size() > 1 ? words[1].toStdString() : std::string();
}

class AppModelEngineTest : public ModelFixture {
protected:
    std::unique_ptr<AppModel> modelRunning(const fs::path& restic) {
        auto settings = options();
        settings.resticExecutable = restic;
        return std::make_unique<AppModel>(notifier, settings);
    }

    // waitForVersion runs the event loop until the model knows restic's version, for half a
    // minute at most, and counts the announcements.
    static int waitForVersion(const AppModel& model) {
        int announced = 0;
        const auto connection = QObject::connect(&model, &AppModel::engineVersionChanged,
                                                 [&announced] { ++announced; });
        QElapsedTimer timer;
        timer.start();
        while (model.engineVersion().isEmpty() && timer.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        QObject::disconnect(connection);
        return announced;
    }

    std::string reportOf(const AppModel& model) const {
        return diagnosticsReport(model.history(), model.state().repositories,
                                 model.engineVersion().toStdString(), start);
    }
};

TEST_F(AppModelEngineTest, TheModelAndTheDiagnosticsNameTheVersionOfTheResticThatRuns) {
    const auto expected = reportedVersion(resticExecutable);
    ASSERT_FALSE(expected.empty()) << resticExecutable;
    const auto model = modelRunning(resticExecutable);
    EXPECT_EQ(waitForVersion(*model), 1);
    EXPECT_EQ(model->engineVersion().toStdString(), expected);
    EXPECT_THAT(reportOf(*model), HasSubstr("\nBackup engine:  restic " + expected + "\n"));
    // The tests run the build's own copy unless told to run another.
    std::error_code error;
    EXPECT_EQ(model->engineIsBundled(), fs::equivalent(resticExecutable, ownResticCopy(), error));
}

TEST_F(AppModelEngineTest, WithoutItsOwnCopyTheApplicationRunsTheSystemsResticAndSaysWhich) {
    // An installation with no own copy anywhere: neither below its prefix nor beside it.
    const auto current = ResticEngineLocator::Installation::current();
    const ResticEngineLocator::Installation bare{folder / "moved/bin/stowlark", current.searchPath};
    const auto restic = ResticEngineLocator::resolve(
        bare, [](const std::string&) { return std::optional<std::string>(); });
    if (std::find(current.searchPath.begin(), current.searchPath.end(), restic) ==
        current.searchPath.end()) {
        GTEST_SKIP() << "this system has no restic of its own";
    }
    const auto expected = reportedVersion(restic);
    ASSERT_FALSE(expected.empty()) << restic;

    const auto model = modelRunning(restic);
    waitForVersion(*model);
    EXPECT_EQ(model->engineVersion().toStdString(), expected);
    EXPECT_FALSE(model->engineIsBundled());
    EXPECT_THAT(reportOf(*model), HasSubstr("\nBackup engine:  restic " + expected + "\n"));
}

TEST_F(AppModelEngineTest, ARunningResticThatCannotBeAskedLeavesTheVersionUnknown) {
    const auto model = modelRunning(folder / "no-restic-here");
    int announced = 0;
    QObject::connect(model.get(), &AppModel::engineVersionChanged, [&announced] { ++announced; });
    EXPECT_FALSE(model->engineAnswered()) << "asked off the GUI thread";
    // The answer, a failure, is announced once, so that a window still saying restic is being
    // asked says it could not be run.
    ASSERT_TRUE(waitFor([&] { return announced > 0; }));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(model->engineAnswered());
    EXPECT_TRUE(model->engineVersion().isEmpty());
    EXPECT_FALSE(model->engineIsBundled());
    EXPECT_THAT(reportOf(*model), HasSubstr("\nBackup engine:  restic (version unknown)\n"));
}

} // namespace
} // namespace stowlark::test
