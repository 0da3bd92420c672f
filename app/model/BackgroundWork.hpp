#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace stowlark {

/// BackgroundWork runs long work on threads of its own and hands each result back to its
/// owner's thread with a queued call. Once the owner's BackgroundWork is gone no result is
/// delivered: it stops and joins its threads, and calls already queued die with the owner.
class BackgroundWork {
public:
    /// Post hands a function to the owner's thread; callable from any thread, also after the
    /// owner is gone (the function is then dropped).
    using Post = std::function<void(std::function<void()>)>;

    /// BackgroundWork delivers to `owner`, which must outlive it (make it a member of owner).
    explicit BackgroundWork(QObject* owner);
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

private:
    struct Mailbox;
    struct Worker {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };
    void start(std::function<void(std::stop_token)> job);

    std::shared_ptr<Mailbox> mailbox_;
    mutable std::mutex workersLock_;
    std::list<Worker> workers_;
};

} // namespace stowlark
