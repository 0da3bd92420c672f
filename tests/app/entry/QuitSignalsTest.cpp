#include "app/entry/QuitSignals.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

// Each signal that asks a program to end quits the application as the menus' Quit does, once
// its event loop runs, including one that came before.
TEST(QuitSignalsTest, EachSignalToEndQuitsTheApplication) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // A run in the background of a script starts with SIGINT ignored, which stays so.
        std::signal(signal, SIG_DFL);
        QuitSignals quitSignals;
        ::raise(signal);
        quitSignals.listen();
        // Should the signal not quit, the loop still ends, with a code that fails the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(60'000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }
}

// typeCtrlCTwice makes a new session whose controlling terminal is a pseudo-terminal, types
// Ctrl+C there, waits until the application has quit for it, and types it again; it ends only
// if the process survives that second Ctrl+C.
void typeCtrlCTwice() {
    const int typist = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (typist < 0 || ::grantpt(typist) != 0 || ::unlockpt(typist) != 0 || ::setsid() < 0) {
        std::_Exit(2);
    }
    // A session leader's first terminal opened becomes its controlling one.
    if (::open(::ptsname(typist), O_RDWR) < 0) {
        std::_Exit(2);
    }
    QuitSignals quitSignals;
    quitSignals.listen();
    if (::write(typist, "\x03", 1) != 1 || QCoreApplication::exec() != 0) {
        std::_Exit(2);
    }
    if (::write(typist, "\x03", 1) != 1) {
        std::_Exit(2);
    }
    // Only reached when the second Ctrl+C was not taken: the test then fails on the status.
    for (int pause = 0; pause < 600; ++pause) {
        ::usleep(100'000);
    }
    std::_Exit(0);
}

// Signals that come once the first was kept change nothing, whichever and however many (a
// session's end sends SIGTERM and SIGHUP back to back): Quit goes on. Only Ctrl+C typed again
// at the program's own terminal ends it at once.
TEST(QuitSignalsTest, OnlyACtrlCTypedAgainAtItsTerminalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* label;
        std::vector<int> sent;
    } sentByProcesses[] = {
        {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}},
        {"the same again", {SIGTERM, SIGTERM}},
        {"Ctrl+C's signal sent by a process, twice", {SIGINT, SIGINT}},
        {"every one, in any order", {SIGHUP, SIGINT, SIGTERM, SIGHUP}},
    };
    for (const auto& c : sentByProcesses) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
                    std::signal(signal, SIG_DFL);
                }
                QuitSignals quitSignals;
                // raise returns once the handler has run.
                for (const int signal : c.sent) {
                    ::raise(signal);
                }
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_DFL);
            typeCtrlCTwice();
        },
        testing::KilledBySignal(SIGINT), "");
}

// A signal the program was started with ignored (nohup's SIGHUP) stays ignored.
TEST(QuitSignalsTest, ASignalIgnoredAtStartStaysIgnored) {
    const auto before = std::signal(SIGHUP, SIG_IGN);
    {
        QuitSignals quitSignals;
        struct sigaction current {};
        ::sigaction(SIGHUP, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_IGN);
    }
    std::signal(SIGHUP, before);
}

} // namespace
} // namespace stowlark
