// The program on a real X display (tests/tiers/tray.sh): the class of its windows, which the
// desktop matches with the launcher entry, read as the desktop reads it.
#include "app/model/ApplicationID.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/ProgramFolders.hpp"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// windowClasses are the classes of the display's windows titled `title`, from xwininfo's tree,
// whose lines read: 0x200007 "Title": ("instance" "Class")  940x660+0+0  +0+0
QStringList windowClasses(const QString& title) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(30'000)) {
        return {};
    }
    const QRegularExpression line("\"" + QRegularExpression::escape(title) +
                                  "\": \\(\"[^\"]*\" \"([^\"]*)\"\\)");
    QStringList classes;
    auto matches = line.globalMatch(QString::fromLocal8Bit(xwininfo.readAllStandardOutput()));
    while (matches.hasNext()) {
        classes << matches.next().captured(1);
    }
    return classes;
}

TEST(MainTrayTest, TheMainWindowsClassIsTheOneTheLauncherEntryNames) {
    test::TemporaryFolder folder;
    const test::ProgramFolders folders(folder.path());
    QProcess program;
    program.setProcessEnvironment(folders.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // A first start has setting up to do, so the main window opens.
    program.start(QStringLiteral(STOWLARK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(120'000));

    QStringList classes;
    const QDeadlineTimer deadline(120'000);
    while (classes.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForFinished(200);
        classes = windowClasses(QStringLiteral("Stowlark"));
    }
    program.kill();
    program.waitForFinished(120'000);
    ASSERT_FALSE(classes.isEmpty()) << "no window titled Stowlark appeared";
    for (const QString& found : classes) {
        EXPECT_EQ(found, QString::fromLatin1(windowClass));
    }
}

} // namespace
} // namespace stowlark
