#include "orchestration/control/BackupQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// waitUntil polls a condition for up to a minute: long enough for a loaded machine, and a
// condition that never comes true fails the test instead of hanging it.
bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool isQueued(const BackupQueue& queue, const BackupQueue::Ticket& ticket) {
    const auto tickets = queue.queued();
    return std::find(tickets.begin(), tickets.end(), ticket) != tickets.end();
}

std::vector<std::string> labels(const std::vector<BackupQueue::Ticket>& tickets) {
    std::vector<std::string> names;
    for (const auto& ticket : tickets) {
        names.push_back(ticket.label);
    }
    return names;
}

void updatePeak(std::atomic<std::int64_t>& peak, std::int64_t value) {
    auto seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

// Ledger watches admitted runs: the order in which they were admitted, two runs holding one
// destination, and the most runs holding a turn at once.
class Ledger {
public:
    void admitted(const BackupQueue::Ticket& ticket) {
        std::lock_guard lock(mutex_);
        order_.push_back(ticket.label);
        if (++holders_[ticket.repository.description()] > 1) {
            ADD_FAILURE() << ticket.label << " shares its destination with another run";
        }
        peak_ = std::max(peak_, ++inside_);
    }
    void finished(const BackupQueue::Ticket& ticket) {
        std::lock_guard lock(mutex_);
        --holders_[ticket.repository.description()];
        --inside_;
    }
    std::vector<std::string> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }
    int peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, int> holders_;
    int inside_ = 0;
    int peak_ = 0;
};

// Request is one run on a thread of its own: it waits for its turn, holds it until told to
// finish, then releases it.
class Request {
public:
    Request(BackupQueue& queue, const RepositoryID& repository, const std::string& label,
            Ledger& ledger)
        : ticket(BackupQueue::Ticket::make(repository, label)) {
        thread_ = std::jthread([this, &queue, &ledger] {
            queue.acquire(ticket);
            ledger.admitted(ticket);
            admitted_ = true;
            std::unique_lock lock(mutex_);
            finish_.wait(lock, [this] { return finishing_; });
            ledger.finished(ticket);
            queue.release(ticket.repository);
        });
    }
    ~Request() { finish(); }

    bool admitted() const { return admitted_; }

    /// letFinish lets the run give its turn back once it has one.
    void letFinish() {
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        finish_.notify_one();
    }

    /// finish lets the run give its turn back and waits until it has.
    void finish() {
        letFinish();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const BackupQueue::Ticket ticket;

private:
    std::atomic<bool> admitted_ = false;
    std::mutex mutex_;
    std::condition_variable finish_;
    bool finishing_ = false;
    std::jthread thread_;
};

// Crowd starts requests on one queue and, when it goes away, lets every one still holding
// or waiting finish, so that a failed test ends instead of hanging.
class Crowd {
public:
    explicit Crowd(BackupQueue& queue) : queue_(queue) {}
    ~Crowd() {
        for (auto& request : requests_) {
            request->letFinish();
        }
        for (auto& request : requests_) {
            request->finish();
        }
    }

    /// start begins a request and returns once it is admitted or listed as waiting, so that
    /// the next request arrives after it.
    Request& start(const RepositoryID& repository, const std::string& label) {
        auto& request =
            *requests_.emplace_back(std::make_unique<Request>(queue_, repository, label, ledger));
        EXPECT_TRUE(waitUntil([&] {
            return request.admitted() || isQueued(queue_, request.ticket);
        })) << label
            << " neither admitted nor waiting";
        return request;
    }

    Ledger ledger;

private:
    BackupQueue& queue_;
    std::vector<std::unique_ptr<Request>> requests_;
};

bool admitted(const Request& request) {
    return waitUntil([&] { return request.admitted(); });
}

const RepositoryID x = RepositoryID::random();
const RepositoryID y = RepositoryID::random();
const RepositoryID z = RepositoryID::random();

TEST(BackupQueueTest, LimitsBelowOneAdmitOneRunAtATime) {
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{1}}) {
        SCOPED_TRACE(limit);
        BackupQueue queue(limit);
        EXPECT_EQ(queue.globalConcurrencyLimit(), 1);
        Crowd crowd(queue);
        auto& a = crowd.start(x, "A");
        ASSERT_TRUE(admitted(a));
        auto& b = crowd.start(y, "B");
        EXPECT_EQ(queue.activeCount(), 1);
        // B holds its destination while it waits for the one slot.
        EXPECT_TRUE(queue.isBusy(y));
        EXPECT_EQ(labels(queue.queued()), std::vector<std::string>{"B"});
        a.finish();
        ASSERT_TRUE(admitted(b));
        EXPECT_EQ(queue.activeCount(), 1);
        EXPECT_FALSE(queue.isBusy(x));
        EXPECT_TRUE(queue.queued().empty());
    }
}

TEST(BackupQueueTest, ALimitOfTwoAdmitsTwoDestinationsAndMakesAThirdWait) {
    BackupQueue queue(2);
    Crowd crowd(queue);
    auto& a = crowd.start(x, "A");
    auto& b = crowd.start(y, "B");
    ASSERT_TRUE(admitted(a));
    ASSERT_TRUE(admitted(b));
    auto& c = crowd.start(z, "C");
    EXPECT_EQ(queue.activeCount(), 2);
    EXPECT_EQ(labels(queue.queued()), std::vector<std::string>{"C"});
    b.finish();
    ASSERT_TRUE(admitted(c));
    EXPECT_EQ(queue.activeCount(), 2);
    EXPECT_EQ(crowd.ledger.peak(), 2);
}

TEST(BackupQueueTest, RequestsForOneDestinationAreAdmittedInArrivalOrderAndHandedOnDirectly) {
    BackupQueue queue(2);
    Crowd crowd(queue);
    auto& first = crowd.start(x, "first");
    ASSERT_TRUE(admitted(first));
    auto& second = crowd.start(x, "second");
    auto& third = crowd.start(x, "third");
    EXPECT_TRUE(queue.isBusy(x));
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_EQ(labels(queue.queued()), (std::vector<std::string>{"second", "third"}));

    first.finish();
    ASSERT_TRUE(admitted(second));
    EXPECT_TRUE(queue.isBusy(x));
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_EQ(labels(queue.queued()), std::vector<std::string>{"third"});

    second.finish();
    ASSERT_TRUE(admitted(third));
    third.finish();
    EXPECT_EQ(crowd.ledger.order(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(queue.isBusy(x));
    EXPECT_EQ(queue.activeCount(), 0);
}

// One release frees one slot and one destination. The slot goes to the run that waited for
// it; the run handed the destination then waits for a slot behind it, ahead of newcomers.
TEST(BackupQueueTest, OneReleaseGivesItsSlotToOneRunOnly) {
    BackupQueue queue(1);
    Crowd crowd(queue);
    auto& a = crowd.start(x, "A on X");
    ASSERT_TRUE(admitted(a));
    auto& b = crowd.start(y, "B on Y");
    auto& c = crowd.start(x, "C on X");

    a.finish();
    ASSERT_TRUE(admitted(b));
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_TRUE(queue.isBusy(x)) << "C holds X while it waits for the slot";
    auto& d = crowd.start(z, "D on Z");
    EXPECT_EQ(labels(queue.queued()), (std::vector<std::string>{"C on X", "D on Z"}));

    b.finish();
    ASSERT_TRUE(admitted(c));
    c.finish();
    ASSERT_TRUE(admitted(d));
    d.finish();
    EXPECT_EQ(crowd.ledger.order(),
              (std::vector<std::string>{"A on X", "B on Y", "C on X", "D on Z"}));
    EXPECT_EQ(crowd.ledger.peak(), 1);
    EXPECT_EQ(queue.activeCount(), 0);
}

TEST(BackupQueueTest, ARunWaitingForASlotKeepsLaterRunsOfItsDestinationInLine) {
    BackupQueue queue(1);
    Crowd crowd(queue);
    auto& a = crowd.start(x, "A on X");
    ASSERT_TRUE(admitted(a));
    auto& b = crowd.start(y, "B on Y");
    auto& c = crowd.start(y, "C on Y");
    a.finish();
    ASSERT_TRUE(admitted(b));
    EXPECT_EQ(labels(queue.queued()), std::vector<std::string>{"C on Y"});
    b.finish();
    ASSERT_TRUE(admitted(c));
    EXPECT_EQ(crowd.ledger.order(), (std::vector<std::string>{"A on X", "B on Y", "C on Y"}));
}

TEST(BackupQueueTest, RunReturnsTheOperationsValueAndGivesTheTurnBack) {
    BackupQueue queue(2);
    const int value = queue.run(x, "backup", [&] {
        EXPECT_TRUE(queue.isBusy(x));
        EXPECT_EQ(queue.activeCount(), 1);
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(queue.isBusy(x));
    EXPECT_EQ(queue.activeCount(), 0);
}

TEST(BackupQueueTest, AFailingOperationGivesTheTurnBackBeforeItsErrorArrives) {
    BackupQueue queue(2);
    try {
        queue.run(x, "backup", []() -> int { throw std::runtime_error("restic failed"); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "restic failed");
        EXPECT_FALSE(queue.isBusy(x));
        EXPECT_EQ(queue.activeCount(), 0);
    }
}

// Waiting cannot be cancelled: a cancelled request keeps its place until admitted, then gives
// the turn back at once without running, and the run behind it goes ahead.
TEST(BackupQueueTest, ARequestCancelledWhileWaitingGivesItsTurnBackWhenAdmitted) {
    BackupQueue queue(2);
    Crowd crowd(queue);
    auto& holder = crowd.start(x, "holder");
    ASSERT_TRUE(admitted(holder));

    std::stop_source stop;
    std::atomic<bool> ran = false;
    std::atomic<bool> canceled = false;
    std::jthread cancelledRun([&] {
        try {
            queue.run(
                x, "cancelled", [&] { ran = true; }, stop.get_token());
        } catch (const StowlarkError& error) {
            canceled = error.is<StowlarkError::Canceled>();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return labels(queue.queued()).size() == 1; }));
    auto& behind = crowd.start(x, "behind");

    stop.request_stop();
    EXPECT_EQ(labels(queue.queued()), (std::vector<std::string>{"cancelled", "behind"}));
    holder.finish();
    cancelledRun.join();
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(admitted(behind));
    EXPECT_TRUE(queue.queued().empty());
    behind.finish();
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_FALSE(queue.isBusy(x));
}

// A request stopped while it waits leaves at once, whichever line it waits in, and the run
// behind it in its destination's line takes its place.
TEST(BackupQueueTest, ARequestStoppedWhileWaitingWithdrawsAtOnce) {
    struct Case {
        const char* label;
        RepositoryID holderDestination;
    };
    for (const auto& example : {Case{"waiting for its destination", x},
                                Case{"holding its destination, waiting for a slot", y}}) {
        SCOPED_TRACE(example.label);
        BackupQueue queue(1);
        Crowd crowd(queue);
        auto& holder = crowd.start(example.holderDestination, "holder");
        ASSERT_TRUE(admitted(holder));

        std::stop_source stop;
        std::atomic<int> acquired = -1;
        std::jthread withdrawing([&] {
            acquired = queue.acquire(BackupQueue::Ticket::make(x, "withdrawn"), stop.get_token());
        });
        ASSERT_TRUE(waitUntil([&] { return labels(queue.queued()).size() == 1; }));
        auto& behind = crowd.start(x, "behind");

        stop.request_stop();
        withdrawing.join();
        EXPECT_EQ(acquired, 0);
        EXPECT_EQ(labels(queue.queued()), std::vector<std::string>{"behind"});
        holder.finish();
        ASSERT_TRUE(admitted(behind));
        behind.finish();
        EXPECT_EQ(queue.activeCount(), 0);
        EXPECT_FALSE(queue.isBusy(x));
    }
}

TEST(BackupQueueTest, QueuedListsTicketsInArrivalOrderAndDropsAdmittedOnes) {
    BackupQueue queue(1);
    Crowd crowd(queue);
    const auto before = std::chrono::system_clock::now();
    auto& a = crowd.start(x, "A on X");
    ASSERT_TRUE(admitted(a));
    auto& b = crowd.start(x, "B on X");
    auto& c = crowd.start(y, "C on Y");
    auto& d = crowd.start(z, "D on Z");
    const auto tickets = queue.queued();
    ASSERT_EQ(tickets, (std::vector<BackupQueue::Ticket>{b.ticket, c.ticket, d.ticket}));
    EXPECT_EQ(tickets[1].repository, y);
    EXPECT_GE(tickets[0].enqueuedAt, before);
    EXPECT_NE(tickets[0].id, tickets[1].id);

    a.finish();
    // The slot goes to C, first in the line for slots; B, handed X, lines up behind D.
    ASSERT_TRUE(admitted(c));
    EXPECT_EQ(labels(queue.queued()), (std::vector<std::string>{"B on X", "D on Z"}));
}

TEST(BackupQueueTest, AReleaseWithoutATurnKeepsTheCountAtZero) {
    BackupQueue queue(2);
    queue.release(x);
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_FALSE(queue.isBusy(x));
    queue.run(y, "after", [&] { EXPECT_EQ(queue.activeCount(), 1); });
}

TEST(BackupQueueTest, ATurnGivesBackOnceWhetherReleasedEarlyOrNot) {
    BackupQueue queue(2);
    {
        BackupQueue::Turn turn(queue, x, "early");
        turn.release();
        EXPECT_FALSE(queue.isBusy(x));
        BackupQueue::Turn other(queue, y, "other");
        EXPECT_EQ(queue.activeCount(), 1);
    }
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_FALSE(queue.isBusy(y));
}

// Thousands of turns on four destinations from sixteen threads: the peak of activeCount,
// read by the runs themselves, never passes the limit and no destination is shared. Runs
// under ThreadSanitizer in CI.
TEST(BackupQueueTest, ManyThreadsNeverPassTheLimitOrShareADestination) {
    constexpr int threadCount = 16;
    constexpr int turnsPerThread = 400;
    constexpr std::int64_t limit = 2;
    BackupQueue queue(limit);
    const std::array<RepositoryID, 4> destinations = {
        RepositoryID::random(), RepositoryID::random(), RepositoryID::random(),
        RepositoryID::random()};
    std::array<std::atomic<int>, 4> holders{};
    std::atomic<std::int64_t> inside = 0;
    std::atomic<std::int64_t> peakInside = 0;
    std::atomic<std::int64_t> peakActive = 0;
    std::atomic<int> shared = 0;
    std::atomic<int> turns = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < turnsPerThread; ++i) {
                    const auto index = static_cast<std::size_t>((t + i * 3) % 4);
                    BackupQueue::Turn turn(queue, destinations[index], "stress");
                    if (holders[index].fetch_add(1) != 0) {
                        ++shared;
                    }
                    updatePeak(peakInside, ++inside);
                    updatePeak(peakActive, queue.activeCount());
                    std::this_thread::yield();
                    updatePeak(peakActive, queue.activeCount());
                    --inside;
                    holders[index].fetch_sub(1);
                    ++turns;
                }
            });
        }
    }
    EXPECT_EQ(turns, threadCount * turnsPerThread);
    EXPECT_LE(peakActive, limit);
    EXPECT_LE(peakInside, limit);
    EXPECT_EQ(peakInside, limit) << "the runs never competed for the slots";
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_TRUE(queue.queued().empty());
    for (const auto& destination : destinations) {
        EXPECT_FALSE(queue.isBusy(destination));
    }
}

} // namespace
} // namespace stowlark

namespace stowlark {
namespace {

TEST(BackupQueueTest, WorkThatMustNotHoldUpRunsIsAdmittedOnlyWhenIdleAndToldWhenOthersWait) {
    BackupQueue queue(2);
    const auto quiet = BackupQueue::Ticket::make(x, "listing");
    ASSERT_TRUE(queue.tryAcquire(quiet));
    EXPECT_TRUE(queue.isBusy(x));
    EXPECT_FALSE(queue.othersAreWaiting(x));
    // Nothing else may start on the destination the quiet work holds, and it never waits.
    EXPECT_FALSE(queue.tryAcquire(BackupQueue::Ticket::make(x, "second listing")));
    {
        Crowd crowd(queue);
        auto& backup = crowd.start(x, "backup");
        ASSERT_TRUE(waitUntil([&] { return queue.othersAreWaiting(x); }));
        EXPECT_FALSE(backup.admitted());
        queue.release(x);
        ASSERT_TRUE(admitted(backup));
        EXPECT_FALSE(queue.othersAreWaiting(x));
        // A destination a run holds is not offered to quiet work.
        EXPECT_FALSE(queue.tryAcquire(BackupQueue::Ticket::make(x, "listing")));
        auto& other = crowd.start(y, "other");
        ASSERT_TRUE(admitted(other));
        // With every slot taken, quiet work on a free destination waits for nothing either.
        EXPECT_FALSE(queue.tryAcquire(BackupQueue::Ticket::make(z, "listing")));
    }
    EXPECT_EQ(queue.activeCount(), 0);
    EXPECT_TRUE(queue.tryAcquire(BackupQueue::Ticket::make(z, "listing")));
    // A run waiting for a global slot is held up by quiet work on any destination.
    BackupQueue one(1);
    ASSERT_TRUE(one.tryAcquire(BackupQueue::Ticket::make(x, "listing")));
    Crowd crowd(one);
    auto& waiting = crowd.start(y, "backup");
    ASSERT_TRUE(waitUntil([&] { return one.othersAreWaiting(x); }));
    one.release(x);
    EXPECT_TRUE(admitted(waiting));
}

} // namespace
} // namespace stowlark
