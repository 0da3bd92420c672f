#pragma once

// Watching the GUI thread while the event loop runs: a 5 ms timer records the gaps between its
// ticks and, in each, how long the thread ran (its own work, which must stay within a 16 ms
// frame) and how long it waited for a processor (the machine's load).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace stowlark::bench {

/// ThreadTimes is the calling thread's processor time and its time spent waiting for one, in
/// nanoseconds.
struct ThreadTimes {
    qint64 running = 0;
    qint64 waiting = 0;
};

inline ThreadTimes threadTimes() {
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

/// Watched is one watch of the GUI thread: how long it lasted, the longest the thread ran
/// between two ticks (its longest stretch of work), the longest it waited for a processor
/// there, and the longest gap between ticks on the wall.
struct Watched {
    double seconds = 0;
    double longestRunning = 0;
    double longestWaiting = 0;
    double longestGap = 0;
};

/// watchUntil runs the event loop, blocking between events as the application's own loop
/// does, until done() holds, watching the GUI thread; deadline bounds a hang only.
inline Watched watchUntil(const std::function<bool()>& done, qint64 deadlineMs = 120'000) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    ThreadTimes last = threadTimes();
    Watched watched;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        const ThreadTimes times = threadTimes();
        watched.longestGap =
            std::max(watched.longestGap, static_cast<double>(now - lastTick) / 1e9);
        watched.longestRunning = std::max(watched.longestRunning,
                                          static_cast<double>(times.running - last.running) / 1e9);
        watched.longestWaiting = std::max(watched.longestWaiting,
                                          static_cast<double>(times.waiting - last.waiting) / 1e9);
        lastTick = now;
        last = times;
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, tick);
    ticks.start(5);
    while (!done()) {
        if (clock.elapsed() > deadlineMs) {
            throw std::runtime_error("the screen did not get there in time");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    tick();
    watched.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return watched;
}

/// watchIdle is the same watch over an event loop with nothing to do, for as long: what the
/// machine alone does to the GUI thread.
inline Watched watchIdle(double seconds) {
    QElapsedTimer idle;
    idle.start();
    return watchUntil([&] { return static_cast<double>(idle.elapsed()) / 1e3 >= seconds; });
}

/// Worst is the worst of several watches.
struct Worst {
    Watched worst;

    void add(const Watched& watched) {
        worst.seconds = std::max(worst.seconds, watched.seconds);
        worst.longestRunning = std::max(worst.longestRunning, watched.longestRunning);
        worst.longestWaiting = std::max(worst.longestWaiting, watched.longestWaiting);
        worst.longestGap = std::max(worst.longestGap, watched.longestGap);
    }

    std::string text() const {
        return fmt::format("longest stretch running {:.1f} ms (goal at most 16 ms), longest wait "
                           "for a processor {:.1f} ms, longest gap {:.1f} ms, took {:.3f} s",
                           worst.longestRunning * 1e3, worst.longestWaiting * 1e3,
                           worst.longestGap * 1e3, worst.seconds);
    }
};

} // namespace stowlark::bench
