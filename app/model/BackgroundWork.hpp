#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace stowlark {

/// BackgroundWork runs long work on threads of its own and hands each result back to its
/// owner's thread with a queued call. Once the owner's BackgroundWork is gone no result is
/// delivered: it asks its threads to stop and waits a bounded time for them, and calls already
/// queued die with the owner. A thread that does not end in that time (one waiting in a call
/// that never returns) is left behind, so that going away never hangs; the program then ends
/// without waiting for it. At Quit every thread of the process is asked to stop at once and
/// waited for against one deadline, rather than owner after owner.
class BackgroundWork {
public:
    /// Post hands a function to the owner's thread; callable from any thread, also after the
    /// owner is gone (the function is then dropped).
    using Post = std::function<void(std::function<void()>)>;

    /// defaultStopWait is how long going away waits for the threads: stopped work (restic
    /// ended, a folder walk interrupted) ends well within it.
    static constexpr std::chrono::milliseconds defaultStopWait{3000};
    /// finishingStopWait is for work that must not be cut short once begun, such as making
    /// or connecting a destination (restic's init, the password saved, the configuration
    /// written): time for it on a slow disk, and still an end to a keyring that never answers.
    static constexpr std::chrono::milliseconds finishingStopWait{30'000};

    /// BackgroundWork delivers to `owner`, which must outlive it (make it a member of owner);
    /// going away, it waits at most `stopWait` for its threads to end.
    explicit BackgroundWork(QObject* owner, std::chrono::milliseconds stopWait = defaultStopWait);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    /// run calls work(stopToken) on a new thread and then deliver(result) on the owner's
    /// thread. work must not throw; its stop token is triggered when the owner goes away.
    template <typename Work, typename Deliver> void run(Work work, Deliver deliver) {
        start([post = poster(), work = std::move(work),
               deliver = std::move(deliver)](std::stop_token stopToken) mutable {
            auto result = std::make_shared<decltype(work(stopToken))>(work(stopToken));
            post([deliver = std::move(deliver), result] { deliver(std::move(*result)); });
        });
    }

    /// poster is a Post for this owner, for callbacks that fire on other threads.
    Post poster() const;

    /// runningCount is how many threads have not finished their work yet.
    int runningCount() const;

    using Deadline = std::chrono::steady_clock::time_point;

    /// StopEverywhere is Quit's stop. Made, it asks every thread of every BackgroundWork in the
    /// process to stop, and while it lives each thread started later as it starts; meanwhile
    /// every BackgroundWork going away waits for its threads until its deadline rather than for
    /// its own stopWait, so that one bound holds for the whole of Quit however many owners go.
    /// One at a time.
    class StopEverywhere {
    public:
        explicit StopEverywhere(Deadline deadline);
        ~StopEverywhere();
        StopEverywhere(const StopEverywhere&) = delete;
        StopEverywhere& operator=(const StopEverywhere&) = delete;
    };

    /// waitEverywhere blocks until no thread of any BackgroundWork runs, those left behind
    /// included, until the deadline, or until stopToken is triggered; true when none runs.
    static bool waitEverywhere(Deadline deadline, std::stop_token stopToken = {});
    /// runningEverywhere is how many threads of every BackgroundWork have not ended yet, those
    /// left behind included.
    static int runningEverywhere();

    /// leftBehind is how many threads, of every BackgroundWork in the process, were left
    /// running as their owner went and have not ended since. While any is, the process ends
    /// with std::_Exit rather than by tearing down what those threads still use.
    static int leftBehind();

private:
    struct Mailbox;
    struct Completion;
    struct Worker {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };
    void start(std::function<void(std::stop_token)> job);

    std::chrono::milliseconds stopWait_;
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<Completion> completion_;
    mutable std::mutex workersLock_;
    std::list<Worker> workers_;
};

} // namespace stowlark
