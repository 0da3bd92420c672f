// A copy of the application for the tests of runs the program does not live to end: the
// application's model over the folders of a test (its support, cache and temporary folders, the
// destinations it configured, each with the password "password"), with the restic it is given,
// which backs up to every destination once it has read its history and runs until it is killed.
//
//     BackUpUntilKilled <test folder> <restic>
#include "app/model/AppModel.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace stowlark;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: BackUpUntilKilled <test folder> <restic>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    for (const auto& repository :
         RepositoryStore(folder / "support" / "repositories.json").repositories()) {
        credentials->setSecret("password", SecretKind::repositoryPassword, repository.id);
    }
    const auto network = std::make_shared<StubNetworkState>(true, false, false);
    AppModel model(std::make_shared<RecordingNotificationPresenter>(),
                   AppModel::Options{
                       .supportFolder = folder / "support",
                       .cacheFolder = folder / "cache",
                       .resticExecutable = argv[2],
                       .temporaryFolder = folder / "tmp",
                       .clock = std::make_shared<SystemClock>(),
                       .power = std::make_shared<StubPowerState>(std::nullopt, true, false),
                       .network = network,
                       .verificationNetwork = network,
                       .calendar = Calendar("UTC"),
                       .credentials = credentials,
                       .removableDisks = RemovableDisks::system(),
                       .settingsFile = QString::fromStdString((folder / "settings.ini").string()),
                       .loginItem = LoginItem(folder / "autostart", folder / "prefix/bin/stowlark"),
                       .sandbox = {},
                       .environment = fixedEnvironment({{"HOME", (folder / "home").string()}}),
                       .watchesSystem = false,
                   });
    bool started = false;
    QObject::connect(&model, &AppModel::stateChanged, [&] {
        if (!started && model.state().historyRead) {
            started = true;
            model.backUpNow(std::nullopt);
        }
    });
    return QCoreApplication::exec();
}
