#pragma once

#include "app/model/BackgroundWork.hpp"

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QLabel;
class QWidget;

namespace stowlark {

class AppModel;

/// QuitController makes Quit stop the work before the program ends: it takes the
/// application's quit, makes the model start nothing more, asks every worker of the process
/// to stop at once (a backup's restic is interrupted as its own interrupt does, and the run
/// recorded as stopped), and ends the event loop once they all have, or once one bound for the
/// whole of Quit has passed. The event loop runs meanwhile, and past a second a window says
/// what Quit waits for.
class QuitController final : public QObject {
    Q_OBJECT

public:
    /// bound is the longest Quit waits for the work: restic's grace between its interrupt and
    /// its kill, and time to record each run and save the configuration after that.
    static constexpr std::chrono::seconds bound{30};
    /// quietWait is how long Quit waits before its window tells what it waits for.
    static constexpr std::chrono::milliseconds quietWait{1000};

    /// QuitController takes the application's quit from then on. model() is asked for the model
    /// at Quit (none when start-up failed); anchor() for the window to show over.
    QuitController(std::function<AppModel*()> model, std::function<const QWidget*()> anchor,
                   QObject* parent = nullptr);
    ~QuitController() override;

    /// quit starts stopping the work; nothing while it already is.
    void quit();
    /// quitBeforeExit stops the work as quit does and waits for it on the calling thread,
    /// within the same bound, for an end that comes from outside the event loop and would
    /// otherwise leave every run unrecorded (the display gone). The event loop is not ended.
    void quitBeforeExit();
    /// isQuitting is whether quit was called.
    bool isQuitting() const { return stop_ != nullptr; }
    /// waitWindow is the window that tells what Quit waits for; null until it is shown.
    QDialog* waitWindow() const { return window_; }

signals:
    /// waitShown is emitted as the window that tells what Quit waits for is shown.
    void waitShown();
    /// finished is emitted as Quit ends the event loop: whether every worker had ended, and
    /// how long Quit waited for them.
    void finished(bool allEnded, std::chrono::milliseconds waited);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWaitWindow();
    void updateWaitWindow();
    void finish(bool allEnded);
    /// noteEnd records how Quit ended, once; false when it already had.
    bool noteEnd(bool allEnded);

    std::function<AppModel*()> model_;
    std::function<const QWidget*()> anchor_;
    std::unique_ptr<BackgroundWork::StopEverywhere> stop_;
    QElapsedTimer waited_;
    BackgroundWork::Deadline deadline_;
    bool finished_ = false;
    QPointer<QDialog> window_;
    QLabel* heading_ = nullptr;
    QLabel* lines_ = nullptr;
    // Declared last, so that it is stopped and joined before anything it posts to goes.
    std::jthread waiter_;
};

} // namespace stowlark
