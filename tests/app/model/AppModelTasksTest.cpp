#include "app/model/AppModel.hpp"

#include "core/system/AwakeClock.hpp"
#include "core/system/FreeSpaceReader.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/GatedKeyring.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <gmock/gmock.h>

#include <future>

namespace stowlark::test {
namespace {

using namespace std::chrono_literals;
using Kind = HealthFinding::Kind;

// A backup held before its first report, its keyring read waiting, while the destination's
// free-space read has not come back or answers at once: what its health and the Log tell of it
// as the wall clock and the awake clock move. A suspend moves the wall clock alone; a share
// slow by seconds is no share that does not answer.
class AppModelHeldUpTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Studio", folder / "studio");
    std::shared_ptr<GatedKeyring> keyring = std::make_shared<GatedKeyring>(credentials);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    void SetUp() override {
        configure({destination},
                  {sourceSet("Documents", {destination.id}, BackupSchedule::manual())});
    }
    void TearDown() override { release.set_value(); }

    /// freeSpace is the destination's free-space reader: one whose read comes back at once,
    /// or one whose read waits until the test ends, and which tells at once that it still
    /// waits.
    std::shared_ptr<const FreeSpaceReader> freeSpace(bool answers) const {
        if (answers) {
            return std::make_shared<const FreeSpaceReader>(
                1min,
                [](const std::filesystem::path&) { return std::optional<std::int64_t>(1LL << 40); },
                FreeSpaceReader::notAnsweringBound, awake);
        }
        return std::make_shared<const FreeSpaceReader>(
            0ms,
            [released = released](const std::filesystem::path&) {
                released.wait();
                return std::optional<std::int64_t>(1LL << 40);
            },
            FreeSpaceReader::notAnsweringBound, awake);
    }

    static std::vector<Kind> heldUp(const AppModel& model, const RepositoryID& id) {
        std::vector<Kind> kinds;
        for (const auto& finding : model.state().assessments.at(id).findings) {
            if (finding.holdsUpABackup()) {
                kinds.push_back(finding.kind);
            }
        }
        return kinds;
    }

    static std::vector<std::string> backupWarnings(const AppModel& model) {
        std::vector<std::string> messages;
        for (const auto& entry : model.history().logEntries(std::nullopt, LogLevel::warning, 100)) {
            if (entry.category == "backup") {
                messages.push_back(entry.message);
            }
        }
        return messages;
    }
};

TEST_F(AppModelHeldUpTest, OnlyTimeAwakeCountsTowardsAHeldUpBackup) {
    const auto stalled = std::chrono::duration<double>(HealthMonitor::stalledBackupThreshold);
    const struct {
        const char* label;
        bool readAnswers;
        std::chrono::duration<double> wall;
        std::chrono::duration<double> awake;
        std::vector<Kind> heldUp;
    } cases[] = {
        {"asleep for two hours", false, 2h, 0s, {}},
        {"a share slow by seconds", false, 5s, 5s, {}},
        {"a read waiting past its bound",
         false,
         FreeSpaceReader::notAnsweringBound,
         FreeSpaceReader::notAnsweringBound,
         {Kind::destinationUnreachable}},
        {"asleep past the no-progress limit", true, stalled + 1h, 1min, {}},
        {"awake past the no-progress limit", true, stalled, stalled, {Kind::backupStalled}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto settings = options();
        settings.credentials = keyring;
        settings.freeSpace = freeSpace(c.readAnswers);
        const auto model = makeModel(settings);
        ASSERT_TRUE(waitFor([&] { return keyring->waiting() == 0; }));
        keyring->close();
        model->backUpNow(destination);
        ASSERT_TRUE(model->state().runningRepositories.contains(destination.id));
        ASSERT_TRUE(waitFor([&] { return keyring->waiting() > 0; }));
        ASSERT_TRUE(refreshAndWait(*model));
        ASSERT_THAT(heldUp(*model, destination.id), testing::IsEmpty());
        const auto warnedBefore = backupWarnings(*model).size();

        clock->advance(c.wall.count());
        awake->advance(c.awake);
        ASSERT_TRUE(refreshAndWait(*model));
        EXPECT_EQ(heldUp(*model, destination.id), c.heldUp);
        EXPECT_EQ(backupWarnings(*model).size() - warnedBefore, c.heldUp.size())
            << "the Log tells each cause";

        model->stopBackup(destination.id);
        keyring->open();
        ASSERT_TRUE(
            waitFor([&] { return !model->state().runningRepositories.contains(destination.id); }));
    }
}

} // namespace
} // namespace stowlark::test
