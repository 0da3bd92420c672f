#include "app/entry/InstanceGuard.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace stowlark {
namespace {

const QByteArray showRequest = QByteArrayLiteral("show\n");
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");
constexpr qint64 longestRequest = 64;

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// flockHolder reads the kernel's table of locks for the process holding a flock on the file
// with the given device and inode. A line reads "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0
// EOF"; one of a process waiting for the lock has "->" after its number and is skipped.
std::optional<int> flockHolder(dev_t device, ino_t inode) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(device), 2, 16, QLatin1Char('0'))
                                .arg(minor(device), 2, 16, QLatin1Char('0'))
                                .arg(inode)
                                .toLatin1();
    for (const auto& line : locks.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != file) {
            continue;
        }
        bool isNumber = false;
        const int process = fields[4].toInt(&isNumber);
        if (isNumber && process > 0) {
            return process;
        }
    }
    return std::nullopt;
}

} // namespace

InstanceGuard::InstanceGuard(QString folder, std::chrono::milliseconds answerTimeout,
                             std::chrono::milliseconds requestTimeout, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), answerTimeout_(answerTimeout),
      requestTimeout_(requestTimeout) {}

InstanceGuard::~InstanceGuard() {
    if (server_ != nullptr) {
        server_->close();
    }
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

QString InstanceGuard::userFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString InstanceGuard::socketPath() const {
    return folder_ + QStringLiteral("/stowlark-%1.socket").arg(::getuid());
}

QString InstanceGuard::lockPath() const {
    return folder_ + QStringLiteral("/stowlark-%1.lock").arg(::getuid());
}

InstanceGuard::Claim InstanceGuard::claim(Ask ask) {
    if (folder_.isEmpty()) {
        throw Error("Stowlark has no private runtime folder to keep its lock in.");
    }
    return claimWithin(ask, QDeadlineTimer(answerTimeout_));
}

InstanceGuard::Claim InstanceGuard::claimWithin(Ask ask, const QDeadlineTimer& deadline) {
    while (true) {
        if (tryLock()) {
            // A socket with nobody behind it is what a copy that crashed leaves; it is removed
            // only once connecting to it has failed, so a live copy is never cut off.
            if (askRunningCopy(QDeadlineTimer(answerTimeout_))) {
                return Claim::handedOver;
            }
            QLocalServer::removeServer(socketPath());
            listen();
            return Claim::primary;
        }
        // A start at login that finds a copy running leaves its window as it is.
        if (ask == Ask::nothing) {
            return Claim::alreadyRunning;
        }
        if (askRunningCopy(deadline)) {
            return Claim::handedOver;
        }
        if (deadline.hasExpired()) {
            return Claim::unanswered;
        }
        // The copy holding the lock may have taken it a moment ago and not listen yet.
        QThread::msleep(50);
    }
}

std::optional<int> InstanceGuard::lockHolder() const {
    struct stat file {};
    if (::stat(lockPath().toLocal8Bit().constData(), &file) != 0) {
        return std::nullopt;
    }
    const auto holder = flockHolder(file.st_dev, file.st_ino);
    if (holder == static_cast<int>(::getpid())) {
        return std::nullopt;
    }
    return holder;
}

InstanceGuard::Claim InstanceGuard::endRunningCopy(std::chrono::milliseconds wait) {
    const auto holder = lockHolder();
    // Another start may have ended the copy that did not answer and started in its place
    // since this one asked: the holder is asked again, and one that answers now, or listens
    // and answers within the time, stays.
    const auto claim = claimWithin(Ask::showWindow, QDeadlineTimer(answerTimeout_));
    if (claim != Claim::unanswered || !holder) {
        return claim;
    }
    for (const int signal : {SIGTERM, SIGKILL}) {
        // Only the process asked is signalled: once it is gone, whoever took the lock since is
        // another copy, never one to end unasked.
        if (lockHolder() != holder) {
            break;
        }
        ::kill(*holder, signal);
        // The kernel lets go of the lock as the holder ends.
        const QDeadlineTimer deadline(wait);
        while (lockHolder() == holder && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
    }
    // A copy that took the lock as the holder ended (another start that ended it too) is
    // handed over to as any running copy is, once it listens.
    return claimWithin(Ask::showWindow, QDeadlineTimer(answerTimeout_));
}

bool InstanceGuard::tryLock() {
    if (lock_ < 0) {
        // Close-on-exec, so that no restic run outlives the application with the lock.
        lock_ = ::open(lockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ < 0) {
            throw Error(systemError("The lock file could not be opened").toStdString());
        }
    }
    // The kernel lets go of the lock when the process ends, however it ends.
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        throw Error(systemError("The lock file could not be locked").toStdString());
    }
    return false;
}

void InstanceGuard::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        throw Error(QStringLiteral("Stowlark could not listen on %1: %2")
                        .arg(socketPath(), server_->errorString())
                        .toStdString());
    }
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::answerConnection);
}

bool InstanceGuard::askRunningCopy(const QDeadlineTimer& deadline) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine(longestRequest) == shownAnswer;
}

void InstanceGuard::answerConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Every connection holds a descriptor: a program that connects and never asks, or
        // connects again and again, must not use them all up. A later start that finds the
        // copy busy asks again until its own time is up.
        if (served_ >= connectionLimit) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++served_;
        connect(socket, &QObject::destroyed, this, [this] { --served_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        silence->start(requestTimeout_);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Anything longer than a request is not one of ours.
                if (socket->bytesAvailable() > longestRequest) {
                    socket->abort();
                }
                return;
            }
            const bool isShowRequest = socket->readLine(longestRequest) == showRequest;
            if (isShowRequest) {
                emit activationRequested();
                socket->write(shownAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace stowlark
