// The entry of the application's test programs: GoogleTest inside a QApplication, drawn
// offscreen unless the caller chose a platform, so that no test needs a display. The keys act
// on the screens as in the application.
#include "app/screens/kit/ReturnKey.hpp"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    stowlark::pressFocusedButtonsOnReturn();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
