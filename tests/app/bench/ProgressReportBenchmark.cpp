// The main thread's work for the progress reports of a running backup, with the dashboard or
// the Proof screen shown, over a history of 100,000 runs, 20,000 checks and 20,000 drills: a
// report changes one destination's progress and nothing else those screens show. A screen
// shows a change over a few turns of the event loop after its handlers of the model's change,
// so the GUI thread is watched throughout: its longest stretch of work during the backup must
// stay within a 16 ms frame. The reference is the same backup with no screen, in the same
// run. The median time of the screen's handlers alone is told beside it.

#include "app/model/AppModel.hpp"
#include "app/screens/kit/FileDialogs.hpp"
#include "app/screens/main/SectionScreens.hpp"
#include "app/screens/proof/HealthView.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"
#include "tests/app/bench/GuiThreadWatch.hpp"
#include "tests/support/LargeHistory.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace stowlark {
namespace {

using test::LargeHistory;

struct Setup {
    test::TemporaryFolder work;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    Repository destination;
    std::unique_ptr<AppModel> model;
};

// prepare makes a repository for the first destination of the large history, a source folder
// whose backup runs a few seconds, and the model over it all.
std::unique_ptr<Setup> prepare(LargeHistory& history) {
    auto setup = std::make_unique<Setup>();
    const auto support = history.folder.path();
    for (int index = 0; index < 400; ++index) {
        test::writeFile(setup->work / ("source/" + std::to_string(index / 50) + "/file-" +
                                       std::to_string(index)),
                        test::pseudoRandomBytes(256 * 1024, static_cast<std::uint32_t>(index)));
    }
    RepositoryStore(support / "repositories.json").mutate([&](RepositoryConfiguration& c) {
        c.repositories.clear();
        c.sourceSets.clear();
        for (std::size_t index = 0; index < history.repositories.size(); ++index) {
            Repository repository;
            repository.id = history.repositories[index];
            repository.name = "Destination " + std::to_string(index);
            repository.backend = RepositoryBackend::localFolder(
                (setup->work / ("repo-" + std::to_string(index))).string());
            repository.structureCheckIntervalDays = 7;
            repository.readDataCheckIntervalDays = 30;
            repository.readDataPercentage = 5;
            repository.restoreDrillIntervalDays = 14;
            repository.isPaused = true;
            c.repositories.push_back(repository);
        }
        setup->destination = c.repositories.front();
        SourceSet set;
        set.id = SourceSetID::random();
        set.name = "Source";
        set.paths = {(setup->work / "source").string()};
        set.destinationIDs = {setup->destination.id};
        set.schedule = BackupSchedule::manual();
        set.isEnabled = true;
        c.sourceSets.push_back(set);
    });
    setup->credentials->setSecret("correct horse", SecretKind::repositoryPassword,
                                  setup->destination.id);
    ResticDriver(test::resticExecutable, setup->work / "cache")
        .initializeRepository(RepositoryResolver(setup->credentials).reference(setup->destination));
    AppModel::Options options{
        .supportFolder = support,
        .cacheFolder = setup->work / "cache",
        .resticExecutable = test::resticExecutable,
        .temporaryFolder = setup->work / "tmp",
        .clock = std::make_shared<TestClock>(LargeHistory::now),
        .power = std::make_shared<StubPowerState>(std::nullopt, true, false),
        .network = std::make_shared<StubNetworkState>(true, false, false),
        .verificationNetwork = std::make_shared<StubNetworkState>(true, false, false),
        .calendar = Calendar("UTC"),
        .credentials = setup->credentials,
        .removableDisks = RemovableDisks(
            "bench", [](const std::filesystem::path&) { return false; }, setup->work.path()),
        .settingsFile = QString::fromStdString((setup->work / "settings.ini").string()),
        .loginItem = LoginItem(setup->work / "autostart", setup->work / "stowlark"),
        .sandbox = {},
        .environment = fixedEnvironment({}),
        .watchesSystem = false,
    };
    setup->model =
        std::make_unique<AppModel>(std::make_shared<RecordingNotificationPresenter>(), options);
    return setup;
}

// Timing of the reports of one backup: the screen's handlers between the two marks, and the
// GUI thread watched throughout.
struct Timings {
    std::vector<double> screens;
    bench::Shown thread;
};

// backUpWhileShown runs one backup of the source while `screen` is shown and times each
// progress report; with no screen, it watches the GUI thread only.
Timings backUpWhileShown(AppModel& model, const Repository& destination,
                         const std::function<QWidget*()>& makeScreen) {
    Timings timings;
    QElapsedTimer clock;
    std::optional<OperationProgress> last;
    bool isProgressReport = false;
    // Connected first and last, the two marks bracket the screens' handlers.
    auto first = QObject::connect(&model, &AppModel::stateChanged, [&] {
        const auto found = model.state().progress.find(destination.id);
        const auto now =
            found == model.state().progress.end() ? std::nullopt : std::optional(found->second);
        isProgressReport = now && last && model.state().activity.contains(destination.id);
        last = now;
        clock.start();
    });
    std::unique_ptr<QWidget> screen(makeScreen ? makeScreen() : nullptr);
    if (screen) {
        screen->resize(940, 660);
    }
    auto second = QObject::connect(&model, &AppModel::stateChanged, [&] {
        if (isProgressReport) {
            timings.screens.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    });
    model.backUpNow(destination);
    timings.thread = bench::waitUntil([&] { return model.state().activity.empty(); }, 300'000);
    QObject::disconnect(first);
    QObject::disconnect(second);
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return timings;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void report(benchmark::State& state, const Timings& timings, const Timings& noScreen) {
    const double screens = median(timings.screens);
    state.counters["reports"] = static_cast<double>(timings.screens.size());
    state.counters["screen_ms_per_report"] = screens;
    state.counters["slowest_ms"] =
        timings.screens.empty() ? 0 : *std::ranges::max_element(timings.screens);
    const double longest = timings.thread.longestRunningSeconds * 1e3;
    const double reference = noScreen.thread.longestRunningSeconds * 1e3;
    state.counters["longest_stretch_ms"] = longest;
    state.counters["no_screen_longest_stretch_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? longest / reference : 0;
}

void BM_ProgressReport(benchmark::State& state, bool proof) {
    auto& history = LargeHistory::shared();
    const auto setup = prepare(history);
    AppModel& model = *setup->model;
    model.refresh();
    const auto makeScreen = [&]() -> QWidget* {
        if (proof) {
            return new HealthView(model, desktopFileDialogs());
        }
        return new DashboardView(model, SectionBinding{});
    };
    for (auto _ : state) {
        const auto timings = backUpWhileShown(model, setup->destination, makeScreen);
        const auto noScreen = backUpWhileShown(model, setup->destination, nullptr);
        state.SetIterationTime(median(timings.screens) / 1e3);
        report(state, timings, noScreen);
    }
}
BENCHMARK_CAPTURE(BM_ProgressReport, dashboard, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgressReport, proof, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
