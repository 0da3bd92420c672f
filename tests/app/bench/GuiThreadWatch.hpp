#pragma once

// The GUI thread watched while the event loop runs: a 5 ms timer records the longest gap
// between its ticks, and for every gap how long the thread ran and how long it waited for a
// processor. A thread that waited has been crowded out by the machine's load; one that ran had
// work of its own, which must stay within a 16 ms frame, but only in a gap in which it
// delivered events: all of the program's work on the GUI thread is done in them. A gap in which
// it delivered nothing but the watch's own tick ran none of it, and the processor time charged
// there is the machine's: a virtual machine that does not report stolen time charges a thread
// for the time the host took its processor away (measured under load: 115 ms in one gap of an
// idle event loop that woke once). The same watch over an event loop left idle is the reference
// of what the machine alone does to the thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace stowlark::bench {

/// Shown is how long a wait took, the longest the GUI thread went unserved, and in that gap
/// how long the thread ran and how long it waited for a processor. Apart from that gap: the
/// most the thread ran between two turns of its event loop and the most it waited for a
/// processor there (which the machine's load decides); and the most it ran in a gap in which
/// it delivered events (the longest stretch of its own work) and in one in which it delivered
/// none (what the machine charged it with).
struct Shown {
    double seconds = 0;
    double longestStallSeconds = 0;
    double stallRunningSeconds = 0;
    double stallWaitingSeconds = 0;
    double longestRunningSeconds = 0;
    double longestWaitingSeconds = 0;
    double longestWorkingSeconds = 0;
    double longestChargedSeconds = 0;
};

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

/// GuiThreadWatch times, from its construction until stop(), the gaps between the ticks of a
/// 5 ms timer on the GUI thread, while whoever made it runs the event loop.
class GuiThreadWatch : public QObject {
public:
    GuiThreadWatch() : last_(threadTimes()) {
        clock_.start();
        ticks_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks_, &QTimer::timeout, [this] { gapEnds(); });
        QCoreApplication::instance()->installEventFilter(this);
        ticks_.start(5);
    }

    qint64 elapsedMs() const { return clock_.elapsed(); }
    double elapsedSeconds() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

    /// stop ends the watch with the gap under way and answers what it saw.
    Shown stop() {
        if (ticks_.isActive()) {
            gapEnds();
            ticks_.stop();
        }
        const auto s = [](qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e9; };
        return {s(clock_.nsecsElapsed()), s(longestGap_),      s(inLongestGap_.running),
                s(inLongestGap_.waiting), s(longest_.running), s(longest_.waiting),
                s(longestWorking_),       s(longestCharged_)};
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != &ticks_ || event->type() != QEvent::Timer) {
            delivered_ = true;
        }
        return QObject::eventFilter(object, event);
    }

private:
    void gapEnds() {
        const qint64 now = clock_.nsecsElapsed();
        const auto times = threadTimes();
        const ThreadTimes inGap{times.running - last_.running, times.waiting - last_.waiting};
        if (now - lastTick_ > longestGap_) {
            longestGap_ = now - lastTick_;
            inLongestGap_ = inGap;
        }
        longest_ = {std::max(longest_.running, inGap.running),
                    std::max(longest_.waiting, inGap.waiting)};
        auto& longestOfItsKind = delivered_ ? longestWorking_ : longestCharged_;
        longestOfItsKind = std::max(longestOfItsKind, inGap.running);
        delivered_ = false;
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
    /// delivered_ is whether the thread delivered an event other than the watch's tick since
    /// the last one. The first gap counts as work whatever it delivered: whoever made the
    /// watch calls the step it watches straight after.
    bool delivered_ = true;
    qint64 longestWorking_ = 0;
    qint64 longestCharged_ = 0;
};

/// waitUntil runs the event loop until done() holds, watching the GUI thread; deadlineMs
/// bounds a hang only.
inline Shown waitUntil(const std::function<bool()>& done, qint64 deadlineMs = 600'000) {
    GuiThreadWatch watch;
    while (!done()) {
        if (watch.elapsedMs() > deadlineMs) {
            throw std::runtime_error("the screen did not get there in time");
        }
        // Blocking between events, as the application's own loop does: a loop that polls
        // would count its own spinning as the GUI thread's work.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return watch.stop();
}

/// GuiThread is the worst of several waits on the GUI thread.
struct GuiThread {
    double seconds = 0;
    double longestRunning = 0;
    double longestWaiting = 0;
    double longestStall = 0;
    double longestWorking = 0;
    double longestCharged = 0;

    void add(const Shown& shown) {
        seconds = std::max(seconds, shown.seconds);
        longestRunning = std::max(longestRunning, shown.longestRunningSeconds);
        longestWaiting = std::max(longestWaiting, shown.longestWaitingSeconds);
        longestStall = std::max(longestStall, shown.longestStallSeconds);
        longestWorking = std::max(longestWorking, shown.longestWorkingSeconds);
        longestCharged = std::max(longestCharged, shown.longestChargedSeconds);
    }

    std::string text() const {
        return fmt::format("longest stretch running {:.1f} ms (goal at most 16 ms), longest "
                           "wait for a processor {:.1f} ms, longest gap {:.1f} ms",
                           longestRunning * 1e3, longestWaiting * 1e3, longestStall * 1e3);
    }
};

/// idleGuiThread is the same watch over an event loop with nothing to do, for as long (five
/// seconds at most): what the machine alone does to the GUI thread.
inline Shown idleGuiThread(double seconds) {
    QElapsedTimer idle;
    idle.start();
    return waitUntil([&] { return static_cast<double>(idle.elapsed()) / 1e3 >= seconds; });
}

/// stallText is the longest gap with what the GUI thread did in it.
inline std::string stallText(const Shown& shown) {
    return fmt::format("{:.0f} ms: {:.0f} ms running, {:.0f} ms waiting for a processor",
                       shown.longestStallSeconds * 1e3, shown.stallRunningSeconds * 1e3,
                       shown.stallWaitingSeconds * 1e3);
}

/// Painted counts the paints the widget, or any widget inside it, has finished; watched is set
/// once the widget is made.
class Painted : public QObject {
public:
    Painted() { QCoreApplication::instance()->installEventFilter(this); }

    QPointer<QWidget> watched;
    int count = 0;

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && watched && widget &&
            (widget == watched || watched->isAncestorOf(widget))) {
            // Counted once the paint is done: the filter runs before it, so the count is
            // read after the event loop's next turn.
            QTimer::singleShot(0, this, [this] { ++count; });
        }
        return QObject::eventFilter(object, event);
    }
};

} // namespace stowlark::bench
