#pragma once

// Waiting in tests that run no event loop of their own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>

namespace stowlark::test {

/// runEventsUntil runs the event loop until the condition holds or the time is up, deleting
/// what deleteLater left (which, outside a running loop, nothing else does); returns the
/// condition.
inline bool runEventsUntil(const std::function<bool()>& condition, int milliseconds = 120'000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

} // namespace stowlark::test
