#include "app/entry/InstanceGuard.hpp"

#include "tests/support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

class InstanceGuardTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    QString runtime = QString::fromStdString(folder.path().string());

    /// laterClaim is the claim of a later start. It blocks while it waits, so it runs beside
    /// the event loop that answers.
    InstanceGuard::Claim laterClaim(InstanceGuard::Ask ask = InstanceGuard::Ask::showWindow) {
        auto later = std::async(std::launch::async, [this, ask] {
            InstanceGuard guard(runtime, 120s);
            return guard.claim(ask);
        });
        while (later.wait_for(10ms) != std::future_status::ready) {
            QCoreApplication::processEvents();
        }
        return later.get();
    }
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

    EXPECT_EQ(laterClaim(), InstanceGuard::Claim::handedOver);
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceGuardTest, ALaterStartAtLoginAsksTheRunningCopyForNothing) {
    InstanceGuard running(runtime);
    ASSERT_EQ(running.claim(), InstanceGuard::Claim::primary);
    int requests = 0;
    QObject::connect(&running, &InstanceGuard::activationRequested, [&] { ++requests; });

    EXPECT_EQ(laterClaim(InstanceGuard::Ask::nothing), InstanceGuard::Claim::alreadyRunning);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(laterClaim(), InstanceGuard::Claim::handedOver);
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceGuardTest, ALaterClaimGivesUpOnACopyThatDoesNotAnswer) {
    InstanceGuard running(runtime);
    ASSERT_EQ(running.claim(), InstanceGuard::Claim::primary);
    // The running copy's event loop never runs here, so it cannot answer.
    InstanceGuard later(runtime, 300ms);
    EXPECT_EQ(later.claim(), InstanceGuard::Claim::unanswered);
}

// StandInCopy is a running copy that holds the lock and takes connections on the socket but
// never answers, as one whose main thread is stuck, or one that answers every request as a
// running copy does: a child process that does only that, with calls that are safe after a
// fork. It waits for the lock when another holds it.
class StandInCopy {
public:
    struct Behaviour {
        bool ignoresTermination = false;
        bool answers = false;
        /// listensAfter is how long it holds the lock before it listens, as a copy starting
        /// does between taking the lock and listening.
        std::chrono::milliseconds listensAfter{};
    };

    StandInCopy(const InstanceGuard& guard, Behaviour behaviour) {
        const auto lockPath = guard.lockPath().toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto socketPath = guard.socketPath().toStdString();
        socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const auto seconds = std::chrono::floor<std::chrono::seconds>(behaviour.listensAfter);
        const timespec listensAfter{
            .tv_sec = seconds.count(),
            .tv_nsec = std::chrono::nanoseconds(behaviour.listensAfter - seconds).count()};
        int progress[2];
        if (::pipe2(progress, O_CLOEXEC) != 0) {
            return;
        }
        process_ = ::fork();
        if (process_ == 0) {
            if (behaviour.ignoresTermination) {
                ::signal(SIGTERM, SIG_IGN);
            }
            const char locked = 'l';
            const char listening = 's';
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || ::write(progress[1], &locked, 1) != 1) {
                ::_exit(1);
            }
            ::nanosleep(&listensAfter, nullptr);
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::unlink(address.sun_path);
            if (server < 0 ||
                ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(server, 8) != 0 || ::write(progress[1], &listening, 1) != 1) {
                ::_exit(1);
            }
            // The kernel takes connections into the listening queue; nothing ever reads them.
            while (!behaviour.answers) {
                ::pause();
            }
            for (;;) {
                const int connection = ::accept(server, nullptr, nullptr);
                char request[64];
                ssize_t length = 0;
                while (connection >= 0 && length < 1) {
                    length = ::read(connection, request, sizeof request);
                }
                const char shown[] = "shown\n";
                if (connection >= 0 && length > 0 &&
                    ::write(connection, shown, sizeof shown - 1) < 0) {
                    ::_exit(1);
                }
                ::close(connection);
            }
        }
        ::close(progress[1]);
        progress_ = progress[0];
    }
    ~StandInCopy() {
        if (process_ > 0 && !ended()) {
            ::kill(process_, SIGKILL);
            ::waitpid(process_, nullptr, 0);
        }
        if (progress_ >= 0) {
            ::close(progress_);
        }
    }
    StandInCopy(const StandInCopy&) = delete;
    StandInCopy& operator=(const StandInCopy&) = delete;

    pid_t process() const { return process_; }
    /// waitUntilLocked waits until it holds the lock, waitUntilListening until it listens as
    /// well; each says whether it does.
    bool waitUntilLocked() { return waitForProgress('l'); }
    bool waitUntilListening() { return waitForProgress('s'); }
    /// ended is whether the process has ended; endedBy the signal that ended it.
    bool ended() {
        if (!status_ && ::waitpid(process_, &status_.emplace(), WNOHANG) != process_) {
            status_.reset();
        }
        return status_.has_value();
    }
    int endedBy() { return ended() && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }
    /// waitForEnd waits until the process has ended and says whether it did; call it only once
    /// it is bound to end. The kernel lets go of its lock as it exits, a moment before its end
    /// can be collected.
    bool waitForEnd() {
        if (!status_ && ::waitpid(process_, &status_.emplace(), 0) != process_) {
            status_.reset();
        }
        return status_.has_value();
    }

private:
    bool waitForProgress(char step) {
        while (reached_ != step) {
            if (progress_ < 0 || ::read(progress_, &reached_, 1) != 1) {
                return false;
            }
        }
        return true;
    }

    pid_t process_ = -1;
    int progress_ = -1;
    char reached_ = 0;
    std::optional<int> status_;
};

// A copy that holds the lock and never answers is told apart from one that answers, named by
// the kernel's lock table, and ended on request: asked first, made to when it will not go.
// The later start then holds the lock and listens in its place.
TEST_F(InstanceGuardTest, ACopyThatHoldsTheLockButNeverAnswersIsToldApartAndCanBeEnded) {
    // A copy that ends when asked is waited for until it has ended (the wait only bounds a
    // hang); one that ignores the request has it for a second before it is made to go.
    const struct {
        const char* label;
        bool ignoresTermination;
        std::chrono::milliseconds wait;
        int endedBy;
    } cases[] = {
        {"ends when asked", false, std::chrono::minutes(1), SIGTERM},
        {"ignores the request", true, std::chrono::seconds(1), SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InstanceGuard later(runtime, 300ms);
        StandInCopy running(later, {.ignoresTermination = c.ignoresTermination});
        ASSERT_TRUE(running.waitUntilListening());

        EXPECT_EQ(later.claim(), InstanceGuard::Claim::unanswered);
        EXPECT_EQ(later.lockHolder(), running.process());
        EXPECT_FALSE(running.ended()) << "telling it apart ends nothing";

        ASSERT_EQ(later.endRunningCopy(c.wait), InstanceGuard::Claim::primary);
        ASSERT_TRUE(running.waitForEnd());
        EXPECT_EQ(running.endedBy(), c.endedBy);
        EXPECT_EQ(later.lockHolder(), std::nullopt) << "this process holds it now";
        QLocalSocket socket;
        socket.connectToServer(later.socketPath());
        EXPECT_TRUE(socket.waitForConnected(30'000)) << socket.errorString().toStdString();
    }
}

// Two starts each found a copy that did not answer; the first ended it and started. The
// second, answered at last, asks the holder again before it ends anything: the copy now
// running answers, so it stays and the second start hands over to it.
TEST_F(InstanceGuardTest, EndingAsksTheHolderAgainAndLeavesACopyThatAnswersNow) {
    InstanceGuard second(runtime, 300ms);
    {
        StandInCopy stuck(second, {});
        ASSERT_TRUE(stuck.waitUntilListening());
        EXPECT_EQ(second.claim(), InstanceGuard::Claim::unanswered);
    }
    StandInCopy startedByTheFirst(second, {.answers = true});
    ASSERT_TRUE(startedByTheFirst.waitUntilListening());

    EXPECT_EQ(second.endRunningCopy(300ms), InstanceGuard::Claim::handedOver);
    EXPECT_FALSE(startedByTheFirst.ended());
    EXPECT_EQ(second.lockHolder(), startedByTheFirst.process());
}

// A copy that took the lock a moment ago and does not listen yet is waited for and handed over
// to, never reported unanswered nor ended: by a start, and by one that goes on to end the copy
// it found unanswered, which another start has ended and replaced meanwhile.
TEST_F(InstanceGuardTest, ACopyThatListensAMomentAfterTakingTheLockIsHandedOverTo) {
    const struct {
        const char* label;
        std::function<InstanceGuard::Claim(InstanceGuard&)> claim;
    } cases[] = {
        {"a start", [](InstanceGuard& later) { return later.claim(); }},
        {"a start that ends the copy it found unanswered",
         [](InstanceGuard& later) { return later.endRunningCopy(1s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InstanceGuard later(runtime, 120s);
        StandInCopy starting(later, {.answers = true, .listensAfter = 300ms});
        ASSERT_TRUE(starting.waitUntilLocked());

        EXPECT_EQ(c.claim(later), InstanceGuard::Claim::handedOver);
        EXPECT_FALSE(starting.ended());
        EXPECT_EQ(later.lockHolder(), starting.process());
    }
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

// connectIdle opens a connection to the socket that never sends anything; -1 when refused.
int connectIdle(const QString& socketPath) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = socketPath.toStdString();
    path.copy(address.sun_path, path.size());
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

// isClosedByPeer is whether the other end has closed the connection.
bool isClosedByPeer(int client) {
    pollfd entry{.fd = client, .events = POLLIN, .revents = 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    return ::recv(client, &byte, 1, MSG_DONTWAIT) <= 0;
}

int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                .size());
}

/// runEventsUntil runs the copy's events, and lets go of what it deleted, until the condition
/// holds or a minute has passed; says whether it holds.
bool runEventsUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

// isWaitingForLock is whether the process waits for a flock, as the kernel's lock table tells:
// its line has "->" after the number.
bool isWaitingForLock(pid_t process) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const auto& line : locks.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields[1] == "->" && fields[2] == "FLOCK" &&
            fields[5].toInt() == process) {
            return true;
        }
    }
    return false;
}

// Two starts end the same copy, which does not answer: one takes the lock as it ends and
// listens a moment later; the other, finding that one in its place, hands over to it once it
// listens, and never ends it nor reports it unanswered. Should the other take the lock first,
// it starts, and the first waits.
TEST_F(InstanceGuardTest, OfTwoStartsEndingTheSameCopyTheOtherHandsOverToTheOneInItsPlace) {
    // Long enough for the copy in its place to listen on a busy machine; the stuck copy is
    // asked for as long.
    InstanceGuard second(runtime, 5s);
    StandInCopy stuck(second, {});
    ASSERT_TRUE(stuck.waitUntilListening());
    StandInCopy first(second, {.answers = true, .listensAfter = 300ms});
    ASSERT_TRUE(runEventsUntil([&] { return isWaitingForLock(first.process()); }));

    const auto claim = second.endRunningCopy(1min);
    ASSERT_TRUE(stuck.waitForEnd());
    EXPECT_EQ(stuck.endedBy(), SIGTERM);
    ASSERT_NE(claim, InstanceGuard::Claim::unanswered);
    EXPECT_FALSE(first.ended());
    if (claim == InstanceGuard::Claim::handedOver) {
        EXPECT_EQ(second.lockHolder(), first.process());
    } else {
        EXPECT_EQ(claim, InstanceGuard::Claim::primary);
        EXPECT_TRUE(isWaitingForLock(first.process()));
    }
}

TEST_F(InstanceGuardTest, IdleConnectionsAreCappedAndClosedAndTheCopyStillAnswers) {
    // Long enough that the connections within the limit are still served once those beyond
    // it are closed, however busy the machine.
    InstanceGuard running(runtime, 30s, 3s);
    ASSERT_EQ(running.claim(), InstanceGuard::Claim::primary);
    int requests = 0;
    QObject::connect(&running, &InstanceGuard::activationRequested, [&] { ++requests; });
    QCoreApplication::processEvents();
    const int before = openDescriptors();

    // Fewer than the listening queue holds, so that every one is accepted and counted.
    constexpr int idle = 25;
    std::vector<int> clients;
    for (int index = 0; index < idle; ++index) {
        clients.push_back(connectIdle(running.socketPath()));
        ASSERT_GE(clients.back(), 0);
    }
    const auto stillOpen = [&] {
        return std::ranges::count_if(clients, [](int client) { return !isClosedByPeer(client); });
    };
    EXPECT_TRUE(runEventsUntil([&] { return stillOpen() <= InstanceGuard::connectionLimit; }))
        << "beyond the limit, closed at once";
    EXPECT_GT(stillOpen(), 0) << "within it, served until the time is up";

    EXPECT_TRUE(runEventsUntil([&] { return stillOpen() == 0; }))
        << "nothing asked in time, so nothing stays open";
    for (const int client : clients) {
        ::close(client);
    }
    EXPECT_TRUE(runEventsUntil([&] { return openDescriptors() <= before; }))
        << "the copy let go of every connection";

    EXPECT_EQ(laterClaim(), InstanceGuard::Claim::handedOver);
    EXPECT_EQ(requests, 1);
}

TEST_F(InstanceGuardTest, AFolderThatCannotHoldTheLockIsAnError) {
    InstanceGuard nowhere(runtime + "/missing");
    EXPECT_THROW(nowhere.claim(), InstanceGuard::Error);
    InstanceGuard unnamed({});
    EXPECT_THROW(unnamed.claim(), InstanceGuard::Error);
}

} // namespace
} // namespace stowlark
