/*
 * Installs a Qt message handler that, on the X11 connection-loss message seen on the main thread,
 * runs the quit controller's blocking stop and then ends the process. File-scope variables hold
 * the controller and the handler it replaced, which the destructor puts back.
 */
#include "app/entry/QuitOnDisplayLoss.hpp"

#include "app/entry/QuitController.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace stowlark {
namespace {

QuitController* controller = nullptr;
QtMessageHandler previousHandler = nullptr;
std::atomic<bool> ending{false};

bool onMainThread() {
    const auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// What Qt 6's X11 plugin says, on the main thread, just before it calls exit(1).
bool isDisplayLoss(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        // Chaining first keeps the message printed as before.
        previousHandler(type, context, message);
    }
    if (controller == nullptr || !onMainThread() || !isDisplayLoss(message) ||
        ending.exchange(true)) {
        return;
    }
    controller->quitBeforeExit();
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors, which would otherwise run under threads
    // that may still be going; status 1 matches the exit(1) the plugin would make.
    std::_Exit(1);
}

} // namespace

QuitOnDisplayLoss::QuitOnDisplayLoss(QuitController& quitController) {
    controller = &quitController;
    previousHandler = qInstallMessageHandler(handleMessage);
}

QuitOnDisplayLoss::~QuitOnDisplayLoss() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    controller = nullptr;
}

} // namespace stowlark
