#pragma once

// Waiting on the GUI thread for something the event loop brings about.
#include <QCoreApplication>
#include <QElapsedTimer>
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

} // namespace stowlark::test
