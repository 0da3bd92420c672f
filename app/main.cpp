// The program's entry: one running copy per user, living in the tray.
#include "app/entry/AppDelegate.hpp"
#include "app/entry/ApplicationNames.hpp"
#include "app/entry/InstanceGuard.hpp"
#include "app/screens/kit/AccessibleEventFilter.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/ReturnKey.hpp"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    stowlark::nameApplication();
    QApplication::setStyle(new stowlark::FocusRingStyle);
    stowlark::quietenUnshownWidgets();
    stowlark::pressFocusedButtonsOnReturn();

    const auto start = stowlark::AppDelegate::startOf(QApplication::arguments());
    stowlark::InstanceGuard guard(stowlark::InstanceGuard::userFolder());
    try {
        switch (guard.claim(start == stowlark::AppDelegate::Start::atLogin
                                ? stowlark::InstanceGuard::Ask::nothing
                                : stowlark::InstanceGuard::Ask::showWindow)) {
        case stowlark::InstanceGuard::Claim::primary:
            break;
        case stowlark::InstanceGuard::Claim::handedOver:
        case stowlark::InstanceGuard::Claim::alreadyRunning:
            return 0;
        case stowlark::InstanceGuard::Claim::unanswered:
            std::fputs("Stowlark is already running but did not answer.\n", stderr);
            return 1;
        }
    } catch (const stowlark::InstanceGuard::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    stowlark::AppDelegate delegate(stowlark::AppDelegate::Services::system());
    QObject::connect(&guard, &stowlark::InstanceGuard::activationRequested, &delegate,
                     &stowlark::AppDelegate::showMainWindow);
    delegate.finishLaunching(start);
    return QApplication::exec();
}
