/*
 * Checks that RecordingNotificationPresenter stores each presented notification in the order
 * presented, that requestAuthorization adds nothing to its storage, and that it loses nothing when
 * four threads present at once.
 */
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

// Builds a notification that differs from a default one only in its title, so the storage
// comparison tells entries apart by title.
StowlarkNotification titled(std::string title) {
    StowlarkNotification notification;
    notification.title = std::move(title);
    return notification;
}

TEST(RecordingNotificationPresenterTest, KeepsNotificationsInTheOrderPresented) {
    RecordingNotificationPresenter presenter;
    presenter.present(titled("one"));
    presenter.requestAuthorization();
    presenter.present(titled("two"));
    presenter.present(titled("three"));
    EXPECT_EQ(presenter.storage(), (std::vector{titled("one"), titled("two"), titled("three")}));
}

TEST(RecordingNotificationPresenterTest, KeepsEveryNotificationPresentedFromSeveralThreads) {
    RecordingNotificationPresenter presenter;
    {
        // Each jthread joins when the vector is destroyed at the end of this block, so all 4 × 250
        // = 1000 presents have finished before the size is read.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&presenter] {
                for (int index = 0; index < 250; ++index) {
                    presenter.present(titled("x"));
                }
            });
        }
    }
    EXPECT_EQ(presenter.storage().size(), 1000u);
}

} // namespace
} // namespace stowlark
