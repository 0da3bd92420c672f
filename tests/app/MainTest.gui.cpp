// The program itself, started as a user starts it: on the offscreen platform, with its own
// runtime, support, configuration and cache folders, and no session bus to reach.
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/ProgramFolders.hpp"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stowlark {
namespace {

constexpr int generousMilliseconds = 120'000;

class MainTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& program : programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(generousMilliseconds);
            }
        }
    }

    QString path(const char* name) const { return folders.path(name); }

    /// start starts one copy of the program.
    QProcess& start() {
        auto environment = folders.environment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path("no-bus"));
        auto& program = *programs.emplace_back(std::make_unique<QProcess>());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(STOWLARK_PROGRAM), {});
        EXPECT_TRUE(program.waitForStarted(generousMilliseconds));
        return program;
    }

    QString runtimeFile(const char* suffix) const {
        return path("runtime") + QStringLiteral("/stowlark-%1.%2").arg(::getuid()).arg(suffix);
    }

    /// isLocked: some copy holds the lock. Testing takes it for a moment, which a copy
    /// starting just then waits out.
    bool isLocked() const {
        const int lock = ::open(runtimeFile("lock").toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (lock < 0) {
            return false;
        }
        const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
        ::close(lock);
        return held;
    }

    /// answers: a copy listens on the socket and answers a request for its window, as it
    /// answers a later start. The socket a killed copy left refuses every connection, so only
    /// a copy that runs now answers.
    bool answers(const QDeadlineTimer& deadline) const {
        QLocalSocket socket;
        socket.connectToServer(runtimeFile("socket"));
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
        socket.write("show\n");
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                return false;
            }
        }
        return socket.readLine() == "shown\n";
    }

    /// startRunningCopy starts a copy and waits until it answers on the socket and holds the
    /// lock.
    QProcess& startRunningCopy() {
        auto& program = start();
        const QDeadlineTimer deadline(generousMilliseconds);
        const auto isUp = [&] { return answers(deadline) && isLocked(); };
        bool up = isUp();
        while (!up && program.state() == QProcess::Running && !deadline.hasExpired()) {
            program.waitForFinished(50);
            up = isUp();
        }
        EXPECT_TRUE(up);
        EXPECT_EQ(program.state(), QProcess::Running);
        return program;
    }

    /// expectHandOver starts a later copy and expects it to end at once, successfully, once
    /// the running copy has answered.
    void expectHandOver() {
        auto& later = start();
        ASSERT_TRUE(later.waitForFinished(generousMilliseconds));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
    }

    test::TemporaryFolder folder;
    test::ProgramFolders folders{folder.path()};
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(MainTest, ALaterStartHandsOverToTheRunningCopyAndEnds) {
    auto& running = startRunningCopy();
    expectHandOver();
    expectHandOver();
    EXPECT_EQ(running.state(), QProcess::Running);
}

TEST_F(MainTest, ACopyThatCrashedLeavesNothingInTheWay) {
    auto& crashed = startRunningCopy();
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(generousMilliseconds));

    auto& next = startRunningCopy();
    expectHandOver();
    EXPECT_EQ(next.state(), QProcess::Running);
}

// A logout's SIGTERM, a closed terminal's SIGHUP and a terminal's Ctrl+C quit the program as
// its Quit does: it ends by itself, successfully, and lets go of its lock.
TEST_F(MainTest, ASignalToEndQuitsTheProgram) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // The program keeps a signal ignored as it was started with, as a run in the
        // background of a script starts with SIGINT; here it starts with none ignored.
        std::signal(signal, SIG_DFL);
        auto& running = startRunningCopy();
        // Once a later start is answered, the running copy's event loop runs.
        expectHandOver();
        // A process number of 0 would signal the tests' whole process group.
        const auto process = static_cast<pid_t>(running.processId());
        ASSERT_GT(process, 0);
        ASSERT_EQ(::kill(process, signal), 0);
        ASSERT_TRUE(running.waitForFinished(generousMilliseconds));
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0);
        EXPECT_FALSE(isLocked());
    }
}

} // namespace
} // namespace stowlark
