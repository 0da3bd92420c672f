// What an install puts in place for the desktop: the launcher entry, the icons, and a program
// that finds its own library. tests/app/InstallTest.atspi.py starts what is installed.
#include "app/model/ApplicationID.hpp"

#include "tests/support/TestSupport.hpp"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

// An exitCode of -1 marks a process that failed to start, timed out or crashed; output then holds
// Qt's error text instead of the program's output.
struct Finished {
    int exitCode = -1;
    QString output;
};

// Standard output and error are merged into one stream, and the wait is capped at 300,000 ms, five
// minutes.
Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished returns false on a failed start or a timeout, and a crash finishes with
    // CrashExit, so both paths report -1.
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, process.errorString()};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// entryValues reads the keys of the entry's [Desktop Entry] group, as they are written.
std::map<QString, QString> entryValues(const QString& path) {
    QFile file(path);
    std::map<QString, QString> values;
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    // Every line is read: one with no '=' is skipped, and a repeated key keeps its last value. For
    // example, "Name=Stowlark" gives key "Name" and value "Stowlark".
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const auto equals = line.indexOf(QLatin1Char('='));
        // A line that starts with '=' has position 0 and is skipped, since it has no key.
        if (equals > 0) {
            values[line.left(equals)] = line.mid(equals + 1);
        }
    }
    return values;
}

TEST(DesktopInstallTest, AnInstallPutsAValidLauncherEntryAndReadableIconsInThePrefix) {
    test::TemporaryFolder folder;
    // A space in the prefix, as in a home folder's name, tests the quoting of the Exec key.
    const QString prefix = QString::fromStdString((folder / "my prefix").string());
    // This installs the build tree into the temporary prefix, as an installer would.
    const Finished install = run(QStringLiteral(STOWLARK_CMAKE_COMMAND),
                                 {QStringLiteral("--install"), QStringLiteral(STOWLARK_BINARY_DIR),
                                  QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QString id = QString::fromLatin1(applicationID);
    const QString entry = prefix + "/share/applications/" + id + ".desktop";
    ASSERT_TRUE(QFileInfo(entry).isFile()) << entry.toStdString();
    const Finished validation = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
    // The validator must succeed and print nothing, so warnings fail the test too.
    EXPECT_EQ(validation.output.trimmed(), QString()) << "no warnings either";

    // This is non-const because operator[] below inserts an empty value for a missing key, so an
    // absent key compares as empty.
    auto values = entryValues(entry);
    EXPECT_EQ(values["Name"], "Stowlark");
    EXPECT_FALSE(values["Comment"].isEmpty());
    // The path is quoted because the prefix contains a space.
    EXPECT_EQ(values["Exec"], "\"" + prefix + "/bin/stowlark\"");
    EXPECT_TRUE(QFileInfo(prefix + "/bin/stowlark").isExecutable());
    EXPECT_EQ(values["Icon"], id);
    EXPECT_EQ(values["Categories"], "Utility;Archiving;");
    EXPECT_EQ(values["StartupWMClass"], QString::fromLatin1(windowClass));
    EXPECT_EQ(values["X-GNOME-UsesNotifications"], "true");

    // Each icon must be readable and must decode to an image, not just exist.
    for (const QString& icon :
         {prefix + "/share/icons/hicolor/scalable/apps/" + id + ".svg",
          prefix + "/share/icons/hicolor/16x16/apps/" + id + ".svg",
          prefix + "/share/icons/hicolor/symbolic/apps/" + id + "-symbolic.svg"}) {
        SCOPED_TRACE(icon.toStdString());
        EXPECT_TRUE(QFileInfo(icon).isReadable());
        QImageReader reader(icon);
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    }

    // The program finds its library in its own tree, with nothing in the environment to help.
    auto bare = QProcessEnvironment::systemEnvironment();
    // With LD_LIBRARY_PATH gone, ldd can resolve the library only through the program's own search
    // path.
    bare.remove(QStringLiteral("LD_LIBRARY_PATH"));
    const Finished libraries = run(QStringLiteral("ldd"), {prefix + "/bin/stowlark"}, bare);
    ASSERT_EQ(libraries.exitCode, 0) << libraries.output.toStdString();
    EXPECT_FALSE(libraries.output.contains(QStringLiteral("not found")))
        << libraries.output.toStdString();
    // The "/bin/../lib" form shows the library was found relative to the program's folder, not in
    // a system path.
    EXPECT_TRUE(libraries.output.contains("libStowlarkKit.so.0 => " + prefix +
                                          "/bin/../lib/libStowlarkKit.so.0"))
        << libraries.output.toStdString();
    EXPECT_TRUE(QFileInfo(prefix + "/share/stowlark/installation").isFile())
        << "the marker that makes the program an installed one";
}

} // namespace
} // namespace stowlark
