#include "app/entry/InstanceGuard.hpp"

#include "tests/support/TestSupport.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

class InstanceGuardTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    QString runtime = QString::fromStdString(folder.path().string());
};

TEST_F(InstanceGuardTest, TheLockAndTheSocketCarryTheUsersID) {
    const InstanceGuard guard(runtime);
    const auto uid = QString::number(::getuid());
    EXPECT_EQ(guard.socketPath(), runtime + "/stowlark-" + uid + ".socket");
    EXPECT_EQ(guard.lockPath(), runtime + "/stowlark-" + uid + ".lock");
}

TEST_F(InstanceGuardTest, TheFirstClaimListensAndALaterOneHandsOver) {
    InstanceGuard running(runtime);
    ASSERT_EQ(running.claim(), InstanceGuard::Claim::primary);
    EXPECT_TRUE(QFileInfo(running.socketPath()).exists());
    int requests = 0;
    QObject::connect(&running, &InstanceGuard::activationRequested, [&] { ++requests; });

    // The later start blocks while it waits, so it runs beside the event loop that answers.
    auto later = std::async(std::launch::async, [this] {
        InstanceGuard guard(runtime, 120s);
        return guard.claim();
    });
    while (later.wait_for(10ms) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(later.get(), InstanceGuard::Claim::handedOver);
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceGuardTest, ALaterClaimGivesUpOnACopyThatDoesNotAnswer) {
    InstanceGuard running(runtime);
    ASSERT_EQ(running.claim(), InstanceGuard::Claim::primary);
    // The running copy's event loop never runs here, so it cannot answer.
    InstanceGuard later(runtime, 300ms);
    EXPECT_EQ(later.claim(), InstanceGuard::Claim::unanswered);
}

TEST_F(InstanceGuardTest, TheLockGoesWithItsHolder) {
    {
        InstanceGuard first(runtime);
        ASSERT_EQ(first.claim(), InstanceGuard::Claim::primary);
    }
    InstanceGuard next(runtime, 300ms);
    EXPECT_EQ(next.claim(), InstanceGuard::Claim::primary);
}

TEST_F(InstanceGuardTest, ASocketLeftByACrashIsReplaced) {
    InstanceGuard guard(runtime, 300ms);
    // What a copy that crashed leaves: a socket file that nobody listens on.
    const int leftover = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leftover, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = guard.socketPath().toStdString();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(leftover);

    ASSERT_EQ(guard.claim(), InstanceGuard::Claim::primary);
    QLocalSocket socket;
    socket.connectToServer(guard.socketPath());
    EXPECT_TRUE(socket.waitForConnected(30'000)) << socket.errorString().toStdString();
}

TEST_F(InstanceGuardTest, AFolderThatCannotHoldTheLockIsAnError) {
    InstanceGuard nowhere(runtime + "/missing");
    EXPECT_THROW(nowhere.claim(), InstanceGuard::Error);
    InstanceGuard unnamed({});
    EXPECT_THROW(unnamed.claim(), InstanceGuard::Error);
}

} // namespace
} // namespace stowlark
