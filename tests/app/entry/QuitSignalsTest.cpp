#include "app/entry/QuitSignals.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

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

// After the first signal, the next ends the process at once, whichever it is; a signal the
// program was started with ignored (nohup's SIGHUP) stays ignored, so the next is the first.
TEST(QuitSignalsTest, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* label;
        int ignoredAtStart;
        int first;
        int second;
        std::function<bool(int)> ending;
    } cases[] = {
        {"the same again", 0, SIGTERM, SIGTERM, testing::KilledBySignal(SIGTERM)},
        {"another", 0, SIGHUP, SIGINT, testing::KilledBySignal(SIGINT)},
        {"after an ignored one", SIGHUP, SIGHUP, SIGTERM, testing::ExitedWithCode(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
                    std::signal(signal, SIG_DFL);
                }
                if (c.ignoredAtStart != 0) {
                    std::signal(c.ignoredAtStart, SIG_IGN);
                }
                QuitSignals quitSignals;
                ::raise(c.first);
                ::raise(c.second);
                std::_Exit(0);
            },
            c.ending, "");
    }
}

} // namespace
} // namespace stowlark
