#include "app/screens/recovery/ClipboardPassword.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

/// runEventsUntil runs the event loop until the condition holds or the time is up.
bool runEventsUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

TEST(ClipboardPasswordTest, ClearsThePasswordLaterOnlyIfItIsStillThere) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyPasswordToClipboard(QStringLiteral("first-password"), 50ms);
    EXPECT_EQ(clipboard->text(), QStringLiteral("first-password"));
    EXPECT_TRUE(runEventsUntil([&] { return clipboard->text().isEmpty(); }, 10'000));

    copyPasswordToClipboard(QStringLiteral("second-password"), 50ms);
    clipboard->setText(QStringLiteral("the user's own text"));
    runEventsUntil([] { return false; }, 300);
    EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));
    clipboard->clear();
}

} // namespace
} // namespace stowlark
