#include "app/model/BackgroundWork.hpp"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>

namespace stowlark {

namespace {

// leftBehindCount counts the threads left running by owners that went, until each ends.
std::atomic<int> leftBehindCount{0};

} // namespace

// Mailbox is shared with every thread that may post; the lock is held while posting, so the
// owner cannot go away between the test and the post.
struct BackgroundWork::Mailbox {
    std::mutex lock;
    QObject* owner = nullptr;
};

// Completion is shared with every thread, so that a thread left behind can still tell that it
// ended after its BackgroundWork went.
struct BackgroundWork::Completion {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    bool abandoned = false;
};

BackgroundWork::BackgroundWork(QObject* owner, std::chrono::milliseconds stopWait)
    : stopWait_(stopWait), mailbox_(std::make_shared<Mailbox>()),
      completion_(std::make_shared<Completion>()) {
    mailbox_->owner = owner;
}

BackgroundWork::~BackgroundWork() {
    {
        std::lock_guard guard(mailbox_->lock);
        mailbox_->owner = nullptr;
    }
    std::list<Worker> workers;
    {
        std::lock_guard guard(workersLock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.thread.request_stop();
    }
    std::unique_lock lock(completion_->lock);
    completion_->ended.wait_for(lock, stopWait_, [this] { return completion_->running == 0; });
    if (completion_->running > 0) {
        // Held under the lock, so a thread ending now is either joined below or counted off.
        completion_->abandoned = true;
        leftBehindCount += completion_->running;
        for (auto& worker : workers) {
            if (!worker.finished->load()) {
                worker.thread.detach();
            }
        }
    }
    lock.unlock();
    // The finished jthreads join as the list goes away.
}

namespace {

// handOver orders each result's making before its delivery where ThreadSanitizer sees it: Qt's
// event queue hands a call over with locks and atomics built without it. The posting thread
// holds it until the call is queued; the owner's thread takes it before the call reads a byte.
std::mutex& handOver() {
    static std::mutex lock;
    return lock;
}

} // namespace

BackgroundWork::Post BackgroundWork::poster() const {
    return [mailbox = mailbox_](std::function<void()> function) {
        std::lock_guard guard(mailbox->lock);
        if (mailbox->owner != nullptr) {
            std::lock_guard handingOver(handOver());
            QMetaObject::invokeMethod(
                mailbox->owner,
                [function = std::move(function)] {
                    { std::lock_guard received(handOver()); }
                    function();
                },
                Qt::QueuedConnection);
        }
    };
}

int BackgroundWork::runningCount() const {
    std::lock_guard guard(workersLock_);
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(),
                                          [](const Worker& w) { return !w.finished->load(); }));
}

int BackgroundWork::leftBehind() {
    return leftBehindCount.load();
}

void BackgroundWork::start(std::function<void(std::stop_token)> job) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard guard(completion_->lock);
        ++completion_->running;
    }
    std::lock_guard guard(workersLock_);
    // Finished threads are joined here rather than by themselves, which a thread cannot do.
    workers_.remove_if([](const Worker& worker) { return worker.finished->load(); });
    workers_.push_back(
        Worker{finished, std::jthread([job = std::move(job), finished,
                                       completion = completion_](std::stop_token stopToken) {
                   job(stopToken);
                   std::lock_guard ending(completion->lock);
                   finished->store(true);
                   --completion->running;
                   if (completion->abandoned) {
                       --leftBehindCount;
                   }
                   completion->ended.notify_all();
               })});
}

} // namespace stowlark
