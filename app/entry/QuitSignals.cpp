#include "app/entry/QuitSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace stowlark {
namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the handler reads, set before it is installed: where it writes, and which signals it
// handles. Lock-free atomics are safe in a handler.
std::atomic<int> keptEnd{-1};
std::atomic<bool> keptOne{false};
std::atomic<bool> handled[std::size(endingSignals)];
struct sigaction previousActions[std::size(endingSignals)];

// typedAtTerminal is whether the terminal's line discipline sent the signal (Ctrl+C typed
// there), rather than a process through kill().
bool typedAtTerminal(int signal, const siginfo_t* info) {
    return signal == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
}

// keep runs in whichever thread the signal interrupts, so it only makes system calls: one
// byte for the event loop. A Ctrl+C typed once a signal was kept gets SIGINT's default
// handling back and is raised again, to end the process as soon as the handler returns.
void keep(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    if (keptOne.exchange(true) && typedAtTerminal(signal, info)) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &byDefault, nullptr);
        ::raise(SIGINT);
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(keptEnd.load(), &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals() {
    int ends[2];
    // Without a pipe the signals keep their default handling: they end the process at once.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    keptRead_ = ends[0];
    keptWrite_ = ends[1];
    keptEnd.store(keptWrite_);
    keptOne.store(false);
    struct sigaction action {};
    action.sa_sigaction = keep;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : endingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
        auto& previous = previousActions[index];
        ::sigaction(endingSignals[index], nullptr, &previous);
        const bool ignored =
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
        handled[index].store(!ignored);
        if (!ignored) {
            ::sigaction(endingSignals[index], &action, nullptr);
        }
    }
}

QuitSignals::~QuitSignals() {
    for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
        if (handled[index].exchange(false)) {
            ::sigaction(endingSignals[index], &previousActions[index], nullptr);
        }
    }
    notifier_.reset();
    if (keptRead_ >= 0) {
        keptEnd.store(-1);
        ::close(keptRead_);
        ::close(keptWrite_);
    }
}

void QuitSignals::listen() {
    if (keptRead_ < 0 || notifier_) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(keptRead_, QSocketNotifier::Read);
    const int kept = keptRead_;
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [kept] {
        char bytes[16];
        while (::read(kept, bytes, sizeof bytes) > 0) {
        }
        // What the menus' Quit Stowlark calls: the quit controller takes it from here.
        QCoreApplication::quit();
    });
}

} // namespace stowlark
