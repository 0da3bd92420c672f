// The program's entry: one running copy per user, living in the tray.
#include "app/entry/AppDelegate.hpp"
#include "app/entry/ApplicationNames.hpp"
#include "app/entry/InstanceGuard.hpp"
#include "app/entry/QuitController.hpp"
#include "app/entry/QuitOnDisplayLoss.hpp"
#include "app/entry/QuitSignals.hpp"
#include "app/entry/UnansweredCopyPrompt.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/AccessibleEventFilter.hpp"
#include "app/screens/kit/FocusRingStyle.hpp"
#include "app/screens/kit/ReturnKey.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// endingOfStart makes this start the one running copy, or hands over to the copy that runs;
// none when this start goes on, else the status it ends with.
std::optional<int> endingOfStart(stowlark::InstanceGuard& guard,
                                 stowlark::AppDelegate::Start start) {
    using Claim = stowlark::InstanceGuard::Claim;
    auto claim = guard.claim(start == stowlark::AppDelegate::Start::atLogin
                                 ? stowlark::InstanceGuard::Ask::nothing
                                 : stowlark::InstanceGuard::Ask::showWindow);
    if (claim == Claim::unanswered) {
        // Only the user's answer ends the copy that holds the lock, and only once it is gone
        // does this one start: never two copies at once.
        if (!stowlark::askToEndUnansweredCopy()) {
            return 0;
        }
        claim = guard.endRunningCopy();
    }
    switch (claim) {
    case Claim::primary:
        return std::nullopt;
    case Claim::handedOver:
    case Claim::alreadyRunning:
        // A copy that answers (another start may have put it in place) shows its window.
        return 0;
    case Claim::unanswered:
        stowlark::tellUnansweredCopyRemains();
        return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    stowlark::nameApplication();
    QApplication::setStyle(new stowlark::FocusRingStyle);
    stowlark::quietenUnshownWidgets();
    stowlark::pressFocusedButtonsOnReturn();

    const auto start = stowlark::AppDelegate::startOf(QApplication::arguments());
    stowlark::InstanceGuard guard(stowlark::InstanceGuard::userFolder());
    try {
        if (const auto status = endingOfStart(guard, start)) {
            return *status;
        }
    } catch (const stowlark::InstanceGuard::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // From before any work starts, a logout's SIGTERM, a closed terminal's SIGHUP or a Ctrl+C
    // is kept, and taken as Quit once the event loop runs. Until here nothing of this copy
    // runs, and such a signal ends it at once, as it always did. A session manager's end of
    // the session reaches the application as its Quit, and the display's end stops the work as
    // Quit does before the process ends.
    stowlark::QuitSignals quitSignals;
    auto delegate =
        std::make_unique<stowlark::AppDelegate>(stowlark::AppDelegate::Services::system());
    QObject::connect(&guard, &stowlark::InstanceGuard::activationRequested, delegate.get(),
                     &stowlark::AppDelegate::showMainWindow);
    delegate->finishLaunching(start);
    quitSignals.listen();
    const int status = [&] {
        const stowlark::QuitOnDisplayLoss displayLoss(delegate->quitController());
        return QApplication::exec();
    }();
    // Quit has stopped every worker and waited for them all, each run recorded as it ended,
    // within one bound. One still waiting past it in a call that does not return (a keyring
    // that never answers) is left behind, as its owner goes, and Quit said so in the Log:
    // the process ends here rather than tearing down under it.
    delegate.reset();
    if (stowlark::BackgroundWork::leftBehind() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
