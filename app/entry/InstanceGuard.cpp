#include "app/entry/InstanceGuard.hpp"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    const QDeadlineTimer deadline(answerTimeout_);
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
