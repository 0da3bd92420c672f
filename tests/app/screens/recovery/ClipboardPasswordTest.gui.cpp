#include "app/screens/recovery/ClipboardPassword.hpp"

#include "tests/support/qt/EventLoop.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

using test::runEventsUntil;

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
