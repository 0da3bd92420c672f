#pragma once

// Watching how long the GUI thread goes without turning its event loop, for the benchmarks.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <fstream>

namespace stowlark::test {

/// ThreadTimes is the calling thread's processor time and its time spent waiting for one, in
/// nanoseconds.
struct ThreadTimes {
    qint64 running = 0;
    qint64 waiting = 0;

    static ThreadTimes now() {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        // The second field of the scheduler's statistics is the time spent runnable but not run.
        std::ifstream statistics("/proc/thread-self/schedstat");
        long long onProcessor = 0;
        long long waiting = 0;
        statistics >> onProcessor >> waiting;
        return {static_cast<qint64>(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec,
                static_cast<qint64>(waiting)};
    }
};

/// GuiThreadWatch times, from its construction until stop(), the gaps between the ticks of a
/// 5 ms timer on the GUI thread: the longest is the longest the thread went unserved. Of that
/// gap it tells how much the thread ran and how long it waited for a processor, and apart from
/// it the most the thread ran between two turns (the longest stretch of its own work) and the
/// most it waited for a processor there (the machine's load).
class GuiThreadWatch {
public:
    /// Stretch is what the watch saw, in milliseconds.
    struct Stretch {
        double longestGapMs = 0;
        double gapRunningMs = 0;
        double gapWaitingMs = 0;
        double longestRunningMs = 0;
        double longestWaitingMs = 0;
    };

    GuiThreadWatch() : last_(ThreadTimes::now()) {
        clock_.start();
        ticks_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks_, &QTimer::timeout, [this] { gapEnds(); });
        ticks_.start(5);
    }

    /// stop ends the watch with the gap under way and answers what it saw.
    Stretch stop() {
        if (ticks_.isActive()) {
            gapEnds();
            ticks_.stop();
        }
        const auto ms = [](qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; };
        return {ms(longestGap_), ms(inLongestGap_.running), ms(inLongestGap_.waiting),
                ms(longest_.running), ms(longest_.waiting)};
    }

private:
    void gapEnds() {
        const qint64 now = clock_.nsecsElapsed();
        const auto times = ThreadTimes::now();
        const ThreadTimes inGap{times.running - last_.running, times.waiting - last_.waiting};
        if (now - lastTick_ > longestGap_) {
            longestGap_ = now - lastTick_;
            inLongestGap_ = inGap;
        }
        longest_ = {std::max(longest_.running, inGap.running),
                    std::max(longest_.waiting, inGap.waiting)};
        lastTick_ = now;
        last_ = times;
    }

    QElapsedTimer clock_;
    QTimer ticks_;
    qint64 lastTick_ = 0;
    qint64 longestGap_ = 0;
    ThreadTimes last_;
    ThreadTimes inLongestGap_;
    ThreadTimes longest_;
};

} // namespace stowlark::test
