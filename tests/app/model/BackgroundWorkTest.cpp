#include "app/model/BackgroundWork.hpp"
#include "app/model/TaskTokens.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

TEST(BackgroundWorkTest, WorkRunsOffTheOwnersThreadAndItsResultComesBackOnIt) {
    QObject owner;
    BackgroundWork work(&owner);
    QThread* workThread = nullptr;
    QThread* deliveryThread = nullptr;
    std::optional<int> result;
    work.run(
        [&](std::stop_token) {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            deliveryThread = QThread::currentThread();
            result = value;
        });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread, owner.thread());
    EXPECT_EQ(deliveryThread, owner.thread());
}

TEST(BackgroundWorkTest, AResultArrivingAfterTheOwnerIsGoneIsDropped) {
    bool delivered = false;
    std::atomic<bool> stopSeen = false;
    {
        auto owner = std::make_unique<QObject>();
        BackgroundWork work(owner.get());
        work.run(
            [&](std::stop_token stopToken) {
                while (!stopToken.stop_requested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stopSeen = true;
                return 1;
            },
            [&](int) { delivered = true; });
        // Leaving the scope stops and joins the work, then the owner goes.
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopSeen);
    EXPECT_FALSE(delivered);
}

TEST(BackgroundWorkTest, APostQueuedBeforeTheOwnerWentIsNotDelivered) {
    bool delivered = false;
    BackgroundWork::Post post;
    {
        QObject owner;
        BackgroundWork work(&owner);
        post = work.poster();
        post([&] { delivered = true; });
    }
    post([&] { delivered = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// Quit's stop reaches the threads of every owner at once, and those started after it, and one
// deadline bounds every owner's going away: an owner whose thread ignores the stop waits no
// longer than that deadline, however long its own wait, and leaves the thread behind.
TEST(BackgroundWorkTest, QuitsStopReachesEveryOwnerAndOneDeadlineBoundsThemAll) {
    const auto untilStopped = [](std::stop_token stopToken) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stopToken, [] { return false; });
        return 0;
    };
    // Threads other tests of this program left behind are counted too.
    const int runningBefore = BackgroundWork::runningEverywhere();
    const int leftBefore = BackgroundWork::leftBehind();
    QObject first;
    QObject second;
    BackgroundWork firstWork(&first);
    BackgroundWork secondWork(&second);
    firstWork.run(untilStopped, [](int) {});
    std::atomic<bool> letGo = false;
    const auto leaving = std::chrono::steady_clock::now();
    // Made before the owner below, so that it lives on as the owner goes, as at Quit.
    std::optional<BackgroundWork::StopEverywhere> stop;
    {
        QObject owner;
        BackgroundWork stubborn(&owner, std::chrono::minutes(10));
        stubborn.run(
            [&](std::stop_token) {
                letGo.wait(false);
                return 0;
            },
            [](int) {});
        stop.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
        secondWork.run(untilStopped, [](int) {});
        EXPECT_TRUE(test::waitFor(
            [&] { return firstWork.runningCount() == 0 && secondWork.runningCount() == 0; }));
        EXPECT_EQ(BackgroundWork::runningEverywhere(), runningBefore + 1);
        EXPECT_FALSE(BackgroundWork::waitEverywhere(std::chrono::steady_clock::now()));
        // Going away here waits until the stop's deadline, not for the owner's ten minutes.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - leaving, std::chrono::minutes(5));
    EXPECT_EQ(BackgroundWork::leftBehind(), leftBefore + 1);
    letGo = true;
    letGo.notify_all();
    EXPECT_TRUE(test::waitFor([&] { return BackgroundWork::leftBehind() == leftBefore; }));
}

TEST(TaskTokensTest, OnlyTheCurrentUnfinishedTaskCounts) {
    const auto repository = RepositoryID::random();
    const auto other = RepositoryID::random();
    TaskTokens tokens;
    const auto replaced = tokens.begin(repository);
    const auto current = tokens.begin(repository);
    const auto elsewhere = tokens.begin(other);
    EXPECT_FALSE(tokens.isCurrent(repository, replaced));
    EXPECT_FALSE(tokens.finish(repository, replaced));
    EXPECT_TRUE(tokens.isCurrent(repository, current));
    EXPECT_TRUE(tokens.finish(repository, current));
    // A late progress value of a finished task finds it no longer current.
    EXPECT_FALSE(tokens.isCurrent(repository, current));
    EXPECT_FALSE(tokens.finish(repository, current));
    EXPECT_TRUE(tokens.isCurrent(other, elsewhere));
}

} // namespace
} // namespace stowlark::test
