/*
 * Takes the application's Quit and ends the event loop only after the model and every background
 * worker have stopped, or once one shared deadline has passed. quit sets the deadline and stop_,
 * then lets a jthread wait for the workers and post finish back to this object's thread. A timer
 * opens the wait window after quietWait, and the model's stateChanged refreshes it. noteEnd's
 * finished_ flag lets finish and quitBeforeExit record the end only once, whichever comes first.
 */
#include "app/entry/QuitController.hpp"

#include "app/entry/QuitWaitContent.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/windows/WindowPlacement.hpp"
#include "core/history/HistoryStore.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <fmt/format.h>

namespace stowlark {

namespace {

/// QuitWaitWindow stays until Quit ends: neither Escape nor its title bar closes it, since the
/// work it waits for goes on whatever the window does.
class QuitWaitWindow final : public QDialog {
public:
    QuitWaitWindow() { setObjectName(QStringLiteral("quitWaitWindow")); }
    void reject() override {}
};

} // namespace

QuitController::QuitController(std::function<AppModel*()> model,
                               std::function<const QWidget*()> anchor, QObject* parent)
    : QObject(parent), model_(std::move(model)), anchor_(std::move(anchor)) {
    // Filtering the application object lets eventFilter catch the Quit event posted to it, from
    // construction on.
    QCoreApplication::instance()->installEventFilter(this);
}

QuitController::~QuitController() {
    // The wait window is made without a parent, so nothing else deletes it; before it is shown
    // window_ is null and this does nothing.
    delete window_;
}

bool QuitController::eventFilter(QObject* watched, QEvent* event) {
    // Every quit (the menus' Quit Stowlark, the desktop's) reaches the application as this
    // event; the event loop ends only once the work has stopped.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        quit();
        // Swallowing the event keeps the loop running; it ends later through
        // QCoreApplication::exit in finish.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QuitController::quit() {
    // stop_ is set below, so a second Quit event, or quitBeforeExit after quit, returns here.
    if (isQuitting()) {
        return;
    }
    waited_.start();
    // The deadline is computed once and shared by the stop request, the waiter and quitBeforeExit,
    // so all waiting together stays within bound (30 s).
    deadline_ = std::chrono::steady_clock::now() + bound;
    if (auto* model = model_()) {
        model->stopForQuit();
        connect(model, &AppModel::stateChanged, this, &QuitController::updateWaitWindow);
    }
    stop_ = std::make_unique<BackgroundWork::StopEverywhere>(deadline_);
    // With no worker running there is nothing to wait for: it ends at once, with no timer and no
    // thread.
    if (BackgroundWork::runningEverywhere() == 0) {
        finish(true);
        return;
    }
    QTimer::singleShot(quietWait, this, &QuitController::showWaitWindow);
    // The waiter blocks off the main thread, so the event loop keeps painting. A queued call runs
    // finish on this object's thread. A stop request, from quitBeforeExit or from the jthread's
    // destruction, skips that post.
    waiter_ = std::jthread([this, deadline = deadline_](std::stop_token stopToken) {
        const bool allEnded = BackgroundWork::waitEverywhere(deadline, stopToken);
        if (!stopToken.stop_requested()) {
            QMetaObject::invokeMethod(
                this, [this, allEnded] { finish(allEnded); }, Qt::QueuedConnection);
        }
    });
}

void QuitController::showWaitWindow() {
    // A timer firing after finish, or a second call, opens no window.
    if (finished_ || window_) {
        return;
    }
    window_ = new QuitWaitWindow;
    auto* layout = new QVBoxLayout(window_);
    heading_ = new QLabel;
    heading_->setObjectName(QStringLiteral("quitWaitWindow.heading"));
    // Plain text keeps destination names from being read as markup.
    heading_->setTextFormat(Qt::PlainText);
    auto font = heading_->font();
    font.setBold(true);
    heading_->setFont(font);
    layout->addWidget(heading_);
    lines_ = new QLabel;
    lines_->setObjectName(QStringLiteral("quitWaitWindow.lines"));
    lines_->setTextFormat(Qt::PlainText);
    layout->addWidget(lines_);
    // Filled before adjustSize so the first size fits the first text.
    updateWaitWindow();
    window_->adjustSize();
    placeOver(*window_, anchor_());
    window_->show();
    window_->raise();
    emit waitShown();
}

void QuitController::updateWaitWindow() {
    if (!window_) {
        return;
    }
    const auto* model = model_();
    // Without a model only the thread count yields a line: two threads and no runs give the single
    // "work in progress" line.
    const auto content =
        model ? QuitWaitContent::make(model->state().repositories, model->state().activity,
                                      BackgroundWork::runningEverywhere())
              : QuitWaitContent::make({}, {}, BackgroundWork::runningEverywhere());
    window_->setWindowTitle(content.title);
    heading_->setText(content.heading);
    lines_->setText(content.lines.join(QLatin1Char('\n')));
}

void QuitController::quitBeforeExit() {
    quit();
    // quit may have finished at once, with no workers running, leaving nothing to wait for.
    if (finished_) {
        return;
    }
    // A finish the waiter already posted then finds finished_ set and does nothing.
    waiter_.request_stop();
    // Waits on the calling thread against the same deadline, so the total stays within bound even
    // when quit began earlier.
    noteEnd(BackgroundWork::waitEverywhere(deadline_));
}

void QuitController::finish(bool allEnded) {
    // A second end neither hides, emits nor exits again.
    if (!noteEnd(allEnded)) {
        return;
    }
    if (window_) {
        window_->hide();
    }
    emit finished(allEnded, std::chrono::milliseconds(waited_.elapsed()));
    QCoreApplication::exit(0);
}

bool QuitController::noteEnd(bool allEnded) {
    if (finished_) {
        return false;
    }
    // Set here, finished_ also keeps a late timer from opening the window.
    finished_ = true;
    if (auto* model = model_()) {
        model->noteLeftRunningAtQuit();
        if (!allEnded) {
            model->history().log(
                LogLevel::warning, "app",
                fmt::format("Quit waited {} seconds for the work in progress to stop; Stowlark "
                            "ended with some of it still running.",
                            bound.count()));
        }
    }
    return true;
}

} // namespace stowlark
