#include "app/model/BackgroundWork.hpp"

#include <QMetaObject>
#include <algorithm>

namespace stowlark {

// Mailbox is shared with every thread that may post; the lock is held while posting, so the
// owner cannot go away between the test and the post.
struct BackgroundWork::Mailbox {
    std::mutex lock;
    QObject* owner = nullptr;
};

BackgroundWork::BackgroundWork(QObject* owner) : mailbox_(std::make_shared<Mailbox>()) {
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
    // The jthreads join as the list goes away.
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

void BackgroundWork::start(std::function<void(std::stop_token)> job) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(workersLock_);
    // Finished threads are joined here rather than by themselves, which a thread cannot do.
    workers_.remove_if([](const Worker& worker) { return worker.finished->load(); });
    workers_.push_back(
        Worker{finished, std::jthread([job = std::move(job), finished](std::stop_token stopToken) {
                   job(stopToken);
                   finished->store(true);
               })});
}

} // namespace stowlark
