#pragma once

#include <memory>

class QSocketNotifier;

namespace stowlark {

/// QuitSignals makes the signals that ask a program to end take Quit's path: SIGTERM (what a
/// desktop's logout sends), SIGHUP and SIGINT (a terminal's Ctrl+C) quit the application as its
/// Quit command does, so that every run is stopped and recorded before the program ends. From
/// its making such a signal is kept; from listen() on, the event loop acts on it. A second
/// signal, whichever, ends the process at once. A signal the program was started with ignored
/// (nohup's SIGHUP) stays ignored. There is one at a time in a process.
class QuitSignals final {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// listen quits the application for the signal kept so far, if any, and for a later one,
    /// from the event loop's next turn. Call it just before the application's event loop
    /// starts: Qt's quit does nothing before then.
    void listen();

private:
    int keptRead_ = -1;
    int keptWrite_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace stowlark
