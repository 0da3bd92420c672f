/*
 * Tests `copyPasswordToClipboard`, which puts a password on the clipboard with a hint asking
 * clipboard managers to skip it. After the given delay it clears the clipboard, but only if the
 * password is still what it holds.
 */
#include "app/screens/recovery/ClipboardPassword.hpp"

#include "tests/support/qt/WaitFor.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

using test::waitFor;

TEST(ClipboardPasswordTest, ClearsThePasswordLaterOnlyIfItIsStillThere) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyPasswordToClipboard(QStringLiteral("first-password"), 50ms);
    EXPECT_EQ(clipboard->text(), QStringLiteral("first-password"));
    // Marked so that clipboard managers keep it out of their history.
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArrayLiteral("secret"));
    // `waitFor` polls until the clipboard is empty, after the 50 ms delay has passed.
    EXPECT_TRUE(waitFor([&] { return clipboard->text().isEmpty(); }));

    copyPasswordToClipboard(QStringLiteral("second-password"), 50ms);
    clipboard->setText(QStringLiteral("the user's own text"));
    // A condition that never holds waits 300 ms, six times the delay, so the delayed clear has had
    // its chance; the user's text must survive it.
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));
    // Clears the clipboard so the test leaves nothing behind.
    clipboard->clear();
}

} // namespace
} // namespace stowlark
