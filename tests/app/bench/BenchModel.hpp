#pragma once

// The application model as the benchmarks make it.

#include "app/model/AppModel.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Environment.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "tests/support/LargeHistory.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace stowlark::bench {

/// configurePaused writes the history's destinations into its support folder, each paused, so
/// that nothing scheduled starts while a screen is watched.
inline void configurePaused(const test::LargeHistory& history) {
    const auto support = history.folder.path();
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        c.repositories.clear();
        for (std::size_t index = 0; index < history.repositories.size(); ++index) {
            auto repository = history.destination(index, support);
            repository.isPaused = true;
            c.repositories.push_back(repository);
        }
    });
}

/// modelOptions keeps the model's files in support and runs the tests' restic, on a computer on
/// mains power with a free network, watching nothing of the system.
inline AppModel::Options modelOptions(const std::filesystem::path& support,
                                      std::shared_ptr<ClockProviding> clock,
                                      std::shared_ptr<CredentialStoring> credentials,
                                      std::map<std::string, std::string> environment = {}) {
    return AppModel::Options{
        .supportFolder = support,
        .cacheFolder = support / "cache",
        .resticExecutable = test::resticExecutable,
        .temporaryFolder = support / "tmp",
        .clock = std::move(clock),
        .power = std::make_shared<StubPowerState>(std::nullopt, true, false),
        .network = std::make_shared<StubNetworkState>(true, false, false),
        .verificationNetwork = std::make_shared<StubNetworkState>(true, false, false),
        .calendar = Calendar("UTC"),
        .credentials = std::move(credentials),
        .removableDisks = RemovableDisks(
            "bench", [](const std::filesystem::path&) { return false; }, support),
        .settingsFile = QString::fromStdString((support / "settings.ini").string()),
        .loginItem = LoginItem(support / "autostart", support / "stowlark"),
        .sandbox = {},
        .environment = fixedEnvironment(std::move(environment)),
        .watchesSystem = false,
    };
}

} // namespace stowlark::bench
