// The main thread's time per progress report of a running backup, with the dashboard or the
// Proof screen shown, over a history of 100,000 runs, 20,000 checks and 20,000 drills: a
// report changes one destination's progress and nothing else those screens show. The time is
// that of the screen's handlers of the model's change. The reference is drawing the same
// screen whole, in the same run: the ratio says how much of a whole drawing each report costs.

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

// Timing of the reports of one backup: the screen's handlers between the two marks.
struct Timings {
    std::vector<double> screens;
};

// backUpWhileShown runs one backup of the source while `screen` is shown and times each
// progress report.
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
    std::unique_ptr<QWidget> screen(makeScreen());
    screen->resize(940, 660);
    auto second = QObject::connect(&model, &AppModel::stateChanged, [&] {
        if (isProgressReport) {
            timings.screens.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    });
    model.backUpNow(destination);
    QElapsedTimer limit;
    limit.start();
    while (!model.state().activity.empty() && limit.elapsed() < 300'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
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

// wholeDrawings times making the screen anew, as a reference.
std::vector<double> wholeDrawings(const std::function<QWidget*()>& makeScreen) {
    std::vector<double> times;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QWidget> screen(makeScreen());
        screen->resize(940, 660);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return times;
}

void report(benchmark::State& state, const Timings& timings, const std::vector<double>& whole) {
    const double screens = median(timings.screens);
    const double alone = median(whole);
    state.counters["reports"] = static_cast<double>(timings.screens.size());
    state.counters["screen_ms_per_report"] = screens;
    state.counters["slowest_ms"] =
        timings.screens.empty() ? 0 : *std::ranges::max_element(timings.screens);
    state.counters["whole_drawing_ms"] = alone;
    state.counters["ratio"] = alone > 0 ? screens / alone : 0;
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
        state.SetIterationTime(median(timings.screens) / 1e3);
        report(state, timings, wholeDrawings(makeScreen));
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
