#include "app/model/BackgroundWork.hpp"
#include "app/model/TaskTokens.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QCoreApplication>
#include <QThread>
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
