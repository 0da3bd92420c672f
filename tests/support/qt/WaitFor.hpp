#pragma once

// Waiting on the GUI thread for something the event loop brings about.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace stowlark::test {

/// waitFor runs the event loop until the condition holds or the time is up (a minute unless
/// told), and says whether it holds.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::minutes(1)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

/// waitForSignal runs the event loop until `sender` emits `signal`, unless `done` already
/// holds, and says whether `done` holds then. The time (a minute unless told) only bounds a
/// hang: the wait ends with the signal.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender* sender, Signal signal, const std::function<bool()>& done,
                   std::chrono::milliseconds bound = std::chrono::minutes(1)) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace stowlark::test
