#include "tests/app/screens/restore/FileListWalk.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QProcess>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// With Qt's bridge to the accessibility bus on, as under a screen reader: every reset reaches
// Qt's interfaces as an event, and another process asks the list over the bus about rows of
// every folder while the folders change under it.
TEST(FileListAccessibilityTest, EveryCellAnswersTheBusWhileFoldersChange) {
    // Qt's bridge turns on once the accessibility bus has answered it.
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    QProcess asker;
    asker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The list is made by the walk below; the asker looks for it until it appears.
    asker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(STOWLARK_FILE_LIST_ASKER),
                 QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(asker.waitForStarted());
    bool ready = false;
    QObject::connect(&asker, &QProcess::readyReadStandardOutput,
                     [&] { ready = ready || asker.canReadLine(); });
    filelistwalk::walkFolders(300, [&] {
        // The asker may take a while to find the list on a busy machine: the folders change
        // under its questions only once it asks.
        EXPECT_TRUE(test::waitFor([&] { return ready; })) << "the asker did not find the list";
    });
    asker.closeWriteChannel();
    ASSERT_TRUE(test::waitFor([&] { return asker.state() == QProcess::NotRunning; }));
    const auto said = QString::fromUtf8(asker.readAllStandardOutput());
    EXPECT_EQ(asker.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("asked "))) << said.toStdString();
}

// Without another process asking, the walk itself asks every cell through QAccessible while
// Qt's interfaces see the resets as events.
TEST(FileListAccessibilityTest, EveryCellAnswersWithTheBridgeOn) {
    // Qt's bridge turns on once the accessibility bus has answered it.
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    filelistwalk::walkFolders(300);
}

// A screen reader hears nothing more of a folder once it is left: no event comes from one of
// its cells, and the last cell told as focused, which the bridge tells as unfocused at the
// next focus, is never one that no longer answers.
TEST(FileListAccessibilityTest, NoEventComesFromACellOfAFolderLeft) {
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    filelistwalk::walkFolders(120);
    const auto& tally = filelistwalk::tally();
    EXPECT_GT(tally.cellEvents, 0) << "no event came from a cell: the list never had the focus";
    std::string dead;
    for (std::size_t shown = 0; shown < std::min<std::size_t>(tally.dead.size(), 8); ++shown) {
        dead += tally.dead[shown] + "; ";
    }
    EXPECT_TRUE(tally.dead.empty())
        << tally.dead.size() << " of " << tally.cellEvents << " events: " << dead;
}

} // namespace
} // namespace stowlark
