#include "app/model/AppModel.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryStatements.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace stowlark::test {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

using AppModelRefreshTest = ModelFixture;

// The model is made with nothing read of the history on the GUI thread: the first refresh
// reads it on a thread of its own, and until it is published the state says so instead of
// telling of a history without backups.
TEST_F(AppModelRefreshTest, TheFirstHistoryIsReadOffTheGuiThreadAndKnownOnlyOncePublished) {
    const auto [healthy, stale] = configureProvenAndStale();

    const HistoryStatements statements;
    const auto model = std::make_unique<AppModel>(notifier, options());
    EXPECT_THAT(statements.readsOn(std::this_thread::get_id()), IsEmpty());
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->state().historyRead);
    EXPECT_THAT(model->state().assessments, IsEmpty());
    EXPECT_EQ(model->statusHeadline(), "Reading the backup history…");

    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_GT(statements.readCount(), 0U);
    EXPECT_TRUE(model->state().historyRead);
    EXPECT_THAT(model->state().assessments, SizeIs(2));
    EXPECT_EQ(model->state().assessments.at(stale.id).state, HealthState::atRisk);
    EXPECT_NE(model->statusHeadline(), "Reading the backup history…");
}

/// HungFreeSpace is a free-space read that hangs, as on a network mount whose server is gone,
/// until the test releases it, and that records the threads it was called on.
struct HungFreeSpace {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex lock;
    std::vector<std::thread::id> threads;

    std::optional<std::int64_t> operator()(const std::filesystem::path&) {
        {
            const std::lock_guard guard(lock);
            threads.push_back(std::this_thread::get_id());
        }
        released.wait();
        return 1;
    }

    std::vector<std::thread::id> callers() {
        const std::lock_guard guard(lock);
        return threads;
    }
};

// A destination's free space is read away from the GUI thread and waited for only until the
// reader's deadline: a mount that hangs holds back neither the model nor its refreshes, and is
// not read again while its read hangs.
TEST_F(AppModelRefreshTest, AHungFreeSpaceReadHoldsBackNeitherTheModelNorItsRefreshes) {
    const auto destination = folderDestination("Server", folder / "server");
    configure({destination}, {sourceSet("Documents", {destination.id})});
    const auto hung = std::make_shared<HungFreeSpace>();
    auto settings = options();
    settings.freeSpace = std::make_shared<const FreeSpaceReader>(
        std::chrono::milliseconds(50),
        [hung](const std::filesystem::path& path) { return (*hung)(path); });

    const auto model = std::make_unique<AppModel>(notifier, settings);
    ASSERT_TRUE(waitForRefresh(*model));
    EXPECT_THAT(model->state().assessments, SizeIs(1));
    ASSERT_TRUE(refreshAndWait(*model));
    // The read's own thread may start after the reader stopped waiting for it.
    ASSERT_TRUE(waitFor([&] { return !hung->callers().empty(); }));
    const auto callers = hung->callers();
    EXPECT_THAT(callers, SizeIs(1)) << "the hung read is not started again";
    for (const auto& caller : callers) {
        EXPECT_NE(caller, std::this_thread::get_id());
    }
    hung->release.set_value();
}

} // namespace
} // namespace stowlark::test
