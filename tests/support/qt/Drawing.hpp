#pragma once

// Screens that draw themselves anew from the event loop, as tests wait for them.
#include <QApplication>
#include <QEvent>

namespace stowlark::test {

/// drawn runs the drawings a screen has queued and deletes the content they replaced.
inline void drawn() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace stowlark::test
