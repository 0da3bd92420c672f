#include "app/model/BackgroundWork.hpp"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <optional>
#include <set>

namespace stowlark {

namespace {

// leftBehindCount counts the threads left running by owners that went, until each ends.
std::atomic<int> leftBehindCount{0};

// Everywhere is what the process's BackgroundWorks share for Quit. It is never destroyed: a
// thread left behind still counts itself off as it ends, even while the program ends.
struct Everywhere {
    std::mutex lock;
    std::condition_variable_any ended;
    int running = 0;
    std::set<BackgroundWork*> owners;
    std::optional<BackgroundWork::Deadline> deadline;
    // stopping is read without the lock by a thread being started, which holds its owner's
    // lock of workers; StopEverywhere sets it before it goes through the owners' workers, so
    // a thread is asked to stop by one or the other.
    std::atomic<bool> stopping{false};
};

Everywhere& everywhere() {
    static auto* shared = new Everywhere;
    return *shared;
}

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
    std::lock_guard guard(everywhere().lock);
    everywhere().owners.insert(this);
}

BackgroundWork::~BackgroundWork() {
    auto until = std::chrono::steady_clock::now() + stopWait_;
    {
        std::lock_guard guard(everywhere().lock);
        everywhere().owners.erase(this);
        if (everywhere().deadline) {
            until = *everywhere().deadline;
        }
    }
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
    completion_->ended.wait_until(lock, until, [this] { return completion_->running == 0; });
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

BackgroundWork::StopEverywhere::StopEverywhere(Deadline deadline) {
    auto& shared = everywhere();
    shared.stopping = true;
    std::lock_guard guard(shared.lock);
    shared.deadline = deadline;
    // An owner cannot go while this holds the lock: its going away takes it first.
    for (auto* owner : shared.owners) {
        std::lock_guard workers(owner->workersLock_);
        for (auto& worker : owner->workers_) {
            worker.thread.request_stop();
        }
    }
}

BackgroundWork::StopEverywhere::~StopEverywhere() {
    auto& shared = everywhere();
    std::lock_guard guard(shared.lock);
    shared.deadline.reset();
    shared.stopping = false;
}

bool BackgroundWork::waitEverywhere(Deadline deadline, std::stop_token stopToken) {
    auto& shared = everywhere();
    std::unique_lock lock(shared.lock);
    shared.ended.wait_until(lock, stopToken, deadline, [&] { return shared.running == 0; });
    return shared.running == 0;
}

int BackgroundWork::runningEverywhere() {
    std::lock_guard guard(everywhere().lock);
    return everywhere().running;
}

void BackgroundWork::start(std::function<void(std::stop_token)> job) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard guard(completion_->lock);
        ++completion_->running;
    }
    {
        std::lock_guard guard(everywhere().lock);
        ++everywhere().running;
    }
    std::lock_guard guard(workersLock_);
    // Finished threads are joined here rather than by themselves, which a thread cannot do.
    workers_.remove_if([](const Worker& worker) { return worker.finished->load(); });
    workers_.push_back(
        Worker{finished, std::jthread([job = std::move(job), finished,
                                       completion = completion_](std::stop_token stopToken) {
                   job(stopToken);
                   {
                       std::lock_guard ending(completion->lock);
                       finished->store(true);
                       --completion->running;
                       if (completion->abandoned) {
                           --leftBehindCount;
                       }
                       completion->ended.notify_all();
                   }
                   auto& shared = everywhere();
                   std::lock_guard ending(shared.lock);
                   --shared.running;
                   shared.ended.notify_all();
               })});
    if (everywhere().stopping) {
        workers_.back().thread.request_stop();
    }
}

} // namespace stowlark
