#pragma once

namespace stowlark {

class QuitController;

/// QuitOnDisplayLoss makes the display's end take Quit's path. When the X server goes (an X11
/// logout), Qt's X11 plugin says "The X11 connection broke" and calls exit(1) from within the
/// event loop, with no Quit: every run would end unrecorded with its restic killed by its
/// parent's death, its lock left. From its making until it goes, that message first stops the
/// work and waits for it as Quit does, within Quit's bound, and then ends the process with
/// exit's status, before anything is torn down under threads that may still run. There is
/// one at a time in a process.
class QuitOnDisplayLoss final {
public:
    explicit QuitOnDisplayLoss(QuitController& controller);
    ~QuitOnDisplayLoss();
    QuitOnDisplayLoss(const QuitOnDisplayLoss&) = delete;
    QuitOnDisplayLoss& operator=(const QuitOnDisplayLoss&) = delete;
};

} // namespace stowlark
