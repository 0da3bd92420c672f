#include "app/screens/destinations/AddDestinationSheet.hpp"

#include "app/entry/QuitController.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/model/FinishingStop.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <csignal>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <iostream>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

class AddDestinationSheetQuitTest : public test::AppDelegateFixture {
protected:
    /// writeStandIn writes a restic that runs the real one for every command but init, which
    /// says it has begun, with the id of its process group (it leads one, as every restic the
    /// engine starts does), and then never ends until interrupted, as an init on a destination
    /// that does not answer. No restic waits on demand, so this one stands in.
    void writeStandIn() const {
        test::writeFile(standIn, fmt::format(R"(#!/bin/bash
for argument in "$@"; do
    if [ "$argument" = init ]; then
        trap 'kill "$idle"; wait "$idle"; exit 130' INT
        sleep infinity & idle=$!
        echo $$ > '{}'
        wait "$idle"
        exit 1
    fi
done
exec '{}' "$@"
)",
                                             initGroup.string(), test::resticExecutable));
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    }

    template <typename T> static T* part(QWidget& sheet, const char* name) {
        auto* widget = sheet.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::filesystem::path standIn = folder / "restic-stand-in";
    std::filesystem::path initGroup = folder / "init.group";
    test::FakeFileDialogs dialogs;
};

// Quit while a new destination's restic init does not end: the creation is left its grace to end
// whole, then stopped, restic interrupted and the password taken back, and Quit ends within its
// bound with nothing left running; the sheet says, and the Log keeps, that nothing was created.
TEST_F(AddDestinationSheetQuitTest, QuitDuringACreationWhoseInitNeverEndsEndsWithinTheBound) {
    configureOneDestination();
    writeStandIn();
    AppDelegate delegate(servicesRunning(standIn));
    delegate.finishLaunching();
    auto& model = *delegate.model();
    const auto secretsBefore = credentials->count();

    AddDestinationSheet sheet(model, dialogs);
    sheet.show();
    part<QLineEdit>(sheet, "addDestination.name")->setText(QStringLiteral("Garage"));
    part<QLineEdit>(sheet, "addDestination.path")
        ->setText(QString::fromStdString((folder / "Garage").string()));
    part<QPushButton>(sheet, "addDestination.continue")->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }, 2min));
    dialogs.saveFile = QString::fromStdString((folder / "sheet.pdf").string());
    part<QPushButton>(sheet, "recoverySheet.save")->click();
    part<QLineEdit>(sheet, "recoverySheet.confirmation")
        ->setText(QStringLiteral("I have saved the password"));
    part<QPushButton>(sheet, "addDestination.continue")->click();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(initGroup); }, 2min));
    ASSERT_TRUE(waitFor([&] { return !test::readFile(initGroup).empty(); }));
    const int group = std::stoi(test::readFile(initGroup));
    EXPECT_EQ(credentials->count(), secretsBefore + 1) << "the password was saved before init";

    const test::QuitEnding ending(delegate.quitController());
    QEvent quitEvent(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
    ASSERT_TRUE(waitFor([&] { return ending.allEnded.has_value(); }, 2min));
    std::cout << "Quit waited " << ending.waited.count() << " ms for the creation\n";

    EXPECT_TRUE(*ending.allEnded);
    EXPECT_GE(ending.waited, FinishingStop::defaultGrace) << "stopped before its grace";
    EXPECT_LT(ending.waited, QuitController::bound);
    EXPECT_EQ(BackgroundWork::runningEverywhere(), 0);
    EXPECT_EQ(BackgroundWork::leftBehind(), 0);
    EXPECT_EQ(::kill(-group, 0), -1) << "restic left running";
    EXPECT_EQ(credentials->count(), secretsBefore) << "the new destination's password stayed";
    EXPECT_EQ(model.store().configuration().repositories.size(), 1u);
    EXPECT_TRUE(sheet.errorMessage().startsWith(QStringLiteral("The operation was stopped.")))
        << sheet.errorMessage().toStdString();
    const auto logged = model.history().logEntries(std::nullopt, LogLevel::error, 10);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged.front().message.starts_with(
        "Could not set up the destination “Garage”: The operation was stopped."))
        << logged.front().message;
}

} // namespace
} // namespace stowlark
