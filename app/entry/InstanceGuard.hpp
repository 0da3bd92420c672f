#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

class QDeadlineTimer;
class QLocalServer;

namespace stowlark {

/// InstanceGuard keeps Stowlark to one running copy per user, so that two schedulers never
/// run side by side: the first start holds a lock and listens on a local socket; a later start
/// finds the lock held, asks the running copy through the socket to bring its main window
/// forward, and ends. Every wait has a deadline: a copy that holds the lock and does not
/// answer is told apart, and can be ended so that a new one starts in its place.
class InstanceGuard final : public QObject {
    Q_OBJECT

public:
    /// Claim is what claim() found.
    enum class Claim {
        /// This is the running copy now; it listens for later starts.
        primary,
        /// Another copy runs and has brought its main window forward.
        handedOver,
        /// Another copy holds the lock but did not answer in time.
        unanswered,
        /// Another copy holds the lock; it was not asked for its window.
        alreadyRunning,
    };

    /// Ask is what a later start asks of the running copy: a start by the user wants the main
    /// window, a start at login nothing.
    enum class Ask { showWindow, nothing };

    /// Error says why the lock or the socket could not be set up at all.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// connectionLimit is how many connections the running copy serves at once; more are
    /// closed at once.
    static constexpr int connectionLimit = 8;

    /// InstanceGuard keeps its lock and socket in `folder`, which only this user may enter;
    /// a later start waits at most `answerTimeout` for the running copy's answer, and the
    /// running copy closes a connection that has sent no request within `requestTimeout`.
    explicit InstanceGuard(QString folder,
                           std::chrono::milliseconds answerTimeout = std::chrono::seconds(10),
                           std::chrono::milliseconds requestTimeout = std::chrono::seconds(5),
                           QObject* parent = nullptr);
    ~InstanceGuard() override;

    /// userFolder is the user's own runtime folder: XDG_RUNTIME_DIR, else the private folder
    /// Qt makes for the user.
    static QString userFolder();

    /// socketPath and lockPath carry the user's id, for a folder shared by several users.
    QString socketPath() const;
    QString lockPath() const;

    /// claim takes the lock and listens, or hands over to the copy that holds it. Throws
    /// Error when neither the lock nor the socket can be set up.
    Claim claim(Ask ask = Ask::showWindow);

    /// lockHolder is the process that holds the lock, as the kernel tells it; none when no
    /// process holds it, or when this one does.
    std::optional<int> lockHolder() const;

    /// endRunningCopy ends the copy that holds the lock without answering and claims the lock
    /// in its place. The holder is first asked again for its window, as claim() asks: one
    /// that answers now (a copy another start put in place meanwhile, even one that listens
    /// only a moment later) is left running and handedOver returned. One that does not is
    /// asked to end (SIGTERM), then made to (SIGKILL), each time waited for at most `wait`.
    /// Only the process the kernel names as the lock's holder, and only the one asked, is
    /// signalled, so no two copies ever run. Returns primary once this copy holds the lock,
    /// handedOver when a copy that took the lock as the holder ended answers, unanswered when
    /// the holder did not end or no copy answered in time.
    Claim endRunningCopy(std::chrono::milliseconds wait = std::chrono::seconds(5));

signals:
    /// activationRequested is emitted when a later start asked for the main window; the
    /// later start is answered once the connected slots have run.
    void activationRequested();

private:
    /// claimWithin is claim() with its deadline: it asks the holder again and again until it
    /// answers, since a copy that took the lock a moment ago may not listen yet.
    Claim claimWithin(Ask ask, const QDeadlineTimer& deadline);
    bool tryLock();
    void listen();
    bool askRunningCopy(const QDeadlineTimer& deadline) const;
    void answerConnection();

    QString folder_;
    std::chrono::milliseconds answerTimeout_;
    std::chrono::milliseconds requestTimeout_;
    int lock_ = -1;
    int served_ = 0;
    QLocalServer* server_ = nullptr;
};

} // namespace stowlark
