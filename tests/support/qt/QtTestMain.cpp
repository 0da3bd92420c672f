// The entry of the application's test programs: GoogleTest inside a QApplication, drawn
// offscreen unless the caller chose a platform, so that no test needs a display. The keys act
// on the screens as in the application.
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/ReturnKey.hpp"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    stowlark::pressFocusedButtonsOnReturn();
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A model that went left behind the work that had not ended within its wait: a stopped
    // reading of the history, at the least priority, still waits for a processor on a busy
    // machine. As the program does at Quit, the process ends once that work has, so that each
    // thread it started has been joined.
    if (!stowlark::BackgroundWork::waitEverywhere(std::chrono::steady_clock::now() +
                                                  std::chrono::minutes(2))) {
        std::fprintf(stderr, "%d background threads still ran as the tests ended\n",
                     stowlark::BackgroundWork::runningEverywhere());
    }
    return status;
}
