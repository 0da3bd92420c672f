#include "app/model/AppModel.hpp"

#include "app/model/BackupRoutes.hpp"

#include "core/system/Hostname.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/process/LeftoverFolders.hpp"
#include "orchestration/backup/BackupRunReport.hpp"
#include "proof/drills/RestoreDrill.hpp"
#include "proof/health/HealthInputs.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/StalledCredentialStore.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QElapsedTimer>
#include <QSettings>
#include <algorithm>
#include <fmt/format.h>
#include <future>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

using AppModelTest = ModelFixture;

/// recordSkippedOneFile records a backup that skipped one file, checked and tested, so that no
/// tick starts a check or drill of the destination.
void recordSkippedOneFile(HistoryStore& history, const RepositoryID& destination, Date at) {
    auto skipped = HistoryBuilder::run(destination, RunKind::backup,
                                       RunOutcome::succeededWithOmissions, at, at);
    skipped.omittedItemCount = 1;
    history.record(skipped);
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
        history.record(HistoryBuilder::check(destination, kind, at));
    }
    history.record(HistoryBuilder::drill(destination, at));
}

TEST_F(AppModelTest, AnEmptyConfigurationAsksForOnboardingAndTheFirstTickDoesNothing) {
    const auto model = makeModel();
    EXPECT_TRUE(model->state().needsOnboarding);
    EXPECT_THAT(model->state().assessments, IsEmpty());
    EXPECT_THAT(model->state().timelineByRepository, IsEmpty());
    EXPECT_THAT(model->state().timeline.days(), SizeIs(30));
    EXPECT_THAT(notifier->storage(), IsEmpty());
    processEvents();
    EXPECT_THAT(model->history().logEntries(std::nullopt, LogLevel::debug, 10), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder / "autostart"));
}

TEST_F(AppModelTest, APopulatedConfigurationIsLoadedInStoredOrder) {
    const auto first = folderDestination("First", folder / "first");
    const auto second = folderDestination("Second", folder / "second");
    const auto set = sourceSet("Documents", {first.id, second.id});
    configure({first, second}, {set});

    const auto model = makeModel();
    EXPECT_FALSE(model->state().needsOnboarding);
    EXPECT_THAT(model->state().repositories, ElementsAre(first, second));
    EXPECT_THAT(model->state().sourceSets, ElementsAre(set));
    EXPECT_THAT(model->state().assessments, SizeIs(2));
}

TEST_F(AppModelTest, ConstructionFailsWithTheErrorOfAStoreThatCannotBeOpened) {
    struct Case {
        const char* label;
        const char* blockedFile;
    };
    for (const auto& c :
         {Case{"configuration", "repositories.json"}, Case{"history", "history.sqlite"}}) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(support);
        // A folder where the file should be cannot be opened, even by root.
        std::filesystem::create_directories(support / c.blockedFile / "inside");
        try {
            makeModel();
            ADD_FAILURE() << "the model was built";
        } catch (const std::exception& error) {
            EXPECT_THAT(std::string(error.what()), testing::Not(IsEmpty()));
        }
        processEvents();
    }
}

TEST_F(AppModelTest, AnUnwritableCacheFolderDoesNotStopConstruction) {
    writeFile(folder / "cache", "a file where the cache folder should be");
    EXPECT_NO_THROW(makeModel());
}

TEST_F(AppModelTest, TheCacheFolderIsOwnerOnlyWhateverTheUmask) {
    {
        const test::ScopedUmask open(0);
        makeModel();
    }
    EXPECT_EQ(test::modeOf(folder / "cache"), 0700u);
}

// Quit tears the model down: a worker waiting in a keyring call that never returns is left
// behind, and the teardown returns within its bound while the call still waits.
TEST_F(AppModelTest, TheTeardownOfQuitReturnsWhileAKeyringCallNeverReturns) {
    const auto first = folderDestination("First", folder / "first");
    const auto second = folderDestination("Second", folder / "second");
    configure({first, second}, {sourceSet("Documents", {first.id, second.id})});
    const auto keyring = std::make_shared<StalledCredentialStore>();
    auto stalled = options();
    stalled.credentials = keyring;
    auto model = std::make_unique<AppModel>(notifier, stalled);
    // The start asks the keyring which destinations have a saved password, and the engine's
    // access probe asks it for the password of the one it runs restic on. On a busy machine the
    // backups the first tick starts may be asking too by the time both are seen, or soon after.
    ASSERT_TRUE(waitFor([&] { return keyring->pending() >= 2; }));
    const int leftBefore = BackgroundWork::leftBehind();

    // Should the teardown hang, the keyring is released, so that the test fails and ends.
    std::promise<void> tornDown;
    std::jthread watchdog([&keyring, done = tornDown.get_future()] {
        if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            keyring->release();
        }
    });
    QElapsedTimer took;
    took.start();
    model.reset();
    const auto elapsed = std::chrono::milliseconds(took.elapsed());
    tornDown.set_value();
    EXPECT_GE(keyring->pending(), 2) << "the calls still wait after the model went";
    EXPECT_GE(elapsed, BackgroundWork::defaultStopWait - std::chrono::milliseconds(50))
        << "the worker had its time to stop";
    EXPECT_LT(elapsed, BackgroundWork::defaultStopWait + std::chrono::seconds(20));
    // The keyring's calls at least; on a machine busy enough, other work of the start that had
    // not ended within the stop wait (restic's version) is left behind with them, and ends by
    // itself.
    EXPECT_GE(BackgroundWork::leftBehind(), leftBefore + 2);

    // Released later, the calls' answers go nowhere and the threads end.
    keyring->release();
    EXPECT_TRUE(waitFor([&] { return BackgroundWork::leftBehind() == leftBefore; }));
    EXPECT_EQ(keyring->pending(), 0);
}

// A drill or check killed with the application leaves its folders; the next start removes
// them, and never those a running copy uses, here or on another computer.
TEST_F(AppModelTest, TheStartRemovesTheRunFoldersOfKilledCopiesOnly) {
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const auto named = [](const std::filesystem::path& parent, std::string_view prefix,
                          const std::string& host, pid_t process) {
        return parent / (LeftoverFolders::ownedPrefix(prefix, host, process) + "Ab12Cd");
    };
    const std::filesystem::path cache = folder / "cache";
    const std::filesystem::path temporary = folder / "tmp";
    std::vector<std::filesystem::path> removed;
    std::vector<std::filesystem::path> kept;
    for (const auto& [parent, prefix] :
         std::initializer_list<std::pair<std::filesystem::path, std::string_view>>{
             {cache, RestoreDrill::cacheFolderPrefix},
             {cache, ResticDriver::checkCacheFolderPrefix},
             {temporary, RestoreDrill::scratchFolderPrefix},
         }) {
        removed.push_back(named(parent, prefix, Hostname::current(), ended));
        kept.push_back(named(parent, prefix, Hostname::current(), 1));
        kept.push_back(named(parent, prefix, "elsewhere", ended));
    }
    for (const auto& path : removed) {
        writeFile(path / "0123abcd/data/01/pack", "x");
    }
    for (const auto& path : kept) {
        writeFile(path / "file", "x");
    }
    const auto model = makeModel();
    // The folders go off the GUI thread, soon after the model is made.
    QElapsedTimer timer;
    timer.start();
    while (std::ranges::any_of(removed,
                               [](const auto& path) { return std::filesystem::exists(path); }) &&
           timer.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (const auto& path : removed) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path / "file")) << path;
    }
}

TEST_F(AppModelTest, OptInsAreReadOnceAtConstruction) {
    {
        QSettings settings(QString::fromStdString((folder / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QString::fromUtf8(UsageTelemetry::optInKey.data()), true);
    }
    const auto model = makeModel();
    EXPECT_TRUE(model->telemetry().isEnabled());
    EXPECT_FALSE(model->crashReporter().isEnabled());
}

TEST_F(AppModelTest, RefreshPublishesHealthTimelinesAndTheLastBackupOfConfiguredDestinations) {
    const auto kept = folderDestination("Kept", folder / "kept");
    const auto removed = folderDestination("Removed", folder / "removed");
    std::filesystem::create_directories(folder / "kept");
    configure({kept}, {sourceSet("Documents", {kept.id})});
    {
        HistoryStore history(support / "history.sqlite");
        const auto finished = start - std::chrono::hours(1);
        history.record(HistoryBuilder::run(kept.id, RunKind::backup, RunOutcome::succeeded,
                                           finished - std::chrono::minutes(5), finished));
        history.record(HistoryBuilder::run(removed.id, RunKind::backup, RunOutcome::failed,
                                           finished, finished));
        // Stored under a lowercase identifier, a run belongs to no configured destination.
        auto lowercase =
            HistoryBuilder::run(kept.id, RunKind::backup, RunOutcome::failed, finished, finished);
        std::ranges::transform(lowercase.repositoryID, lowercase.repositoryID.begin(),
                               [](unsigned char c) { return std::tolower(c); });
        history.record(lowercase);
        history.record(HistoryBuilder::check(kept.id, RunKind::structureCheck, finished));
    }

    const auto model = makeModel();
    const auto& state = model->state();
    ASSERT_TRUE(state.lastBackupByRepository.contains(kept.id));
    EXPECT_EQ(state.lastBackupByRepository.at(kept.id), start - std::chrono::hours(1));
    EXPECT_THAT(state.recentActivity, SizeIs(3));
    EXPECT_THAT(state.assessments, SizeIs(1));
    const auto& today = state.timeline.days().back();
    EXPECT_EQ(today.backup, ProofTimeline::DayBackup::succeeded);
    EXPECT_TRUE(today.wasVerified);
    EXPECT_EQ(state.timelineByRepository.at(kept.id), state.timeline);
    EXPECT_EQ(model->statusHeadline(), state.assessments.at(kept.id).headline);
}

TEST_F(AppModelTest, ARemovedDestinationDropsOutOfEveryMapAtTheNextRefresh) {
    const auto first = folderDestination("First", folder / "first");
    const auto second = folderDestination("Second", folder / "second");
    configure({first, second},
              {sourceSet("Documents", {first.id, second.id}, BackupSchedule::manual())});
    const auto model = makeModel();
    processEvents(); // the first tick, which starts nothing here
    model->history().record(
        HistoryBuilder::run(second.id, RunKind::backup, RunOutcome::succeeded, start, start));
    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(model->state().lastBackupByRepository.contains(second.id));

    ASSERT_EQ(model->removeRepository(second), std::nullopt);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_FALSE(model->state().assessments.contains(second.id));
    EXPECT_FALSE(model->state().lastBackupByRepository.contains(second.id));
    EXPECT_FALSE(model->state().timelineByRepository.contains(second.id));
    EXPECT_EQ(model->state().timeline.days().back().backup, ProofTimeline::DayBackup::none);
}

// The history is read away from the caller, which only publishes what was read; the reading
// under way is published, and a refresh asked for meanwhile reads once it is, so that it finds
// what was recorded after the first began.
TEST_F(AppModelTest, ARefreshPublishesLaterAndOneAskedForMeanwhileReadsAfterIt) {
    const auto first = folderDestination("First", folder / "first");
    const auto second = folderDestination("Second", folder / "second");
    configure({first, second},
              {sourceSet("Documents", {first.id, second.id}, BackupSchedule::manual())});
    const auto model = makeModel();
    EXPECT_FALSE(model->isRefreshing()) << "the first state is read whole before it is shown";
    processEvents(); // the first tick, which starts nothing here
    EXPECT_THAT(model->state().assessments, SizeIs(2));
    int changes = 0;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { ++changes; });

    model->history().record(
        HistoryBuilder::run(first.id, RunKind::backup, RunOutcome::succeeded, start, start));
    model->refresh();
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->state().lastBackupByRepository.contains(first.id));
    model->history().record(
        HistoryBuilder::run(second.id, RunKind::backup, RunOutcome::succeeded, start, start));
    model->refresh();
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(model->state().lastBackupByRepository.contains(first.id));
    EXPECT_TRUE(model->state().lastBackupByRepository.contains(second.id));
    EXPECT_THAT(model->state().recentActivity, SizeIs(2));
}

TEST_F(AppModelTest, AFirstFailureIsPostedOnceAndTheGlobalPauseReachesTheHealthInputs) {
    const auto destination = folderDestination("Disk", folder / "repo");
    configure({destination}, {sourceSet("Documents", {destination.id}, BackupSchedule::manual())});
    const auto model = makeModel();
    processEvents(); // the first tick, which starts nothing here
    const auto earlier = start - std::chrono::hours(1);
    model->history().record(HistoryBuilder::run(destination.id, RunKind::backup,
                                                RunOutcome::succeeded, earlier, earlier));
    // A lock that outlasted the run's tries: a failure that may pass, whose cause is named.
    auto failed =
        HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::failed, start, start);
    failed.errorCode = "repo_locked";
    failed.errorDetail =
        "This backup destination is busy — “shell-box” is using it right now. [repo_locked()]";
    model->history().record(failed);
    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto posted = notifier->storage();
    ASSERT_THAT(posted, SizeIs(1));
    EXPECT_EQ(posted[0].kind, StowlarkNotification::Kind::firstFailure);
    EXPECT_EQ(posted[0].body, "The last backup to “Disk” failed. This backup destination is busy "
                              "— “shell-box” is using it right now. Stowlark will try again on "
                              "schedule.");

    EXPECT_FALSE(model->healthInputs(destination).isPaused);
    model->setPausedUntil(start + std::chrono::hours(1));
    EXPECT_TRUE(model->healthInputs(destination).isPaused);
    clock->advance(7200);
    EXPECT_FALSE(model->healthInputs(destination).isPaused);
}

// What was posted is remembered across a restart: a backup that failed, and the same files
// skipped again by the next backup after the restart, post nothing new; other files skipped
// are news.
TEST_F(AppModelTest, ARestartPostsNothingThatWasPostedBefore) {
    const auto failing = folderDestination("Failing", folder / "failing");
    const auto skipping = folderDestination("Skipping", folder / "skipping");
    configure({failing, skipping},
              {sourceSet("Documents", {failing.id, skipping.id}, BackupSchedule::manual())});
    {
        HistoryStore history(support / "history.sqlite");
        const auto earlier = start - std::chrono::hours(1);
        history.record(HistoryBuilder::run(failing.id, RunKind::backup, RunOutcome::succeeded,
                                           earlier, earlier));
        history.record(
            HistoryBuilder::run(failing.id, RunKind::backup, RunOutcome::failed, start, start));
        recordSkippedOneFile(history, skipping.id, start);
    }
    const auto skippedAgain = [](const std::string& path) {
        BackupRunReport report;
        report.outcome = RunOutcome::succeededWithOmissions;
        report.omittedItems = {path};
        return report;
    };
    const auto kinds = [&] {
        std::vector<StowlarkNotification::Kind> posted;
        for (const auto& notification : notifier->storage()) {
            posted.push_back(notification.kind);
        }
        return posted;
    };
    using Kind = StowlarkNotification::Kind;
    for (const auto* run : {"first", "after a restart"}) {
        SCOPED_TRACE(run);
        const auto model = makeModel();
        processEvents(); // the first tick, which starts nothing here
        model->finishBackup(skipping, skippedAgain("/home/someone/Documents/locked.txt"));
        ASSERT_TRUE(test::waitForRefresh(*model));
        EXPECT_THAT(kinds(), ElementsAre(Kind::firstFailure, Kind::omittedFiles));
    }
    const auto model = makeModel();
    processEvents();
    model->finishBackup(skipping, skippedAgain("/home/someone/Documents/other.txt"));
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_THAT(kinds(), ElementsAre(Kind::firstFailure, Kind::omittedFiles, Kind::omittedFiles));
    // The settings promise no paths: what was posted is kept by its digest.
    EXPECT_THAT(test::readFile(folder / "settings.ini"), Not(HasSubstr("/home/someone")));
}

// An earlier version kept skipped files under their paths: at the start the key becomes the
// same files' digest, so the files skipped again are not news, and no path stays.
TEST_F(AppModelTest, SkippedFilesKeptByTheirPathsAreKeptByTheirDigest) {
    const auto skipping = folderDestination("Skipping", folder / "skipping");
    configure({skipping}, {sourceSet("Documents", {skipping.id}, BackupSchedule::manual())});
    {
        HistoryStore history(support / "history.sqlite");
        recordSkippedOneFile(history, skipping.id, start);
    }
    {
        QSettings settings(QString::fromStdString((folder / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("notifications-posted"),
                          QStringList{QString::fromStdString(
                              formatInternetDateTime(start - std::chrono::hours(2)) +
                              " omittedFiles:/home/someone/Documents/Tax return 2026.pdf\n+0")});
    }
    const auto model = makeModel();
    processEvents();
    EXPECT_THAT(test::readFile(folder / "settings.ini"), Not(HasSubstr("/home/someone")))
        << "dropped at the start";
    BackupRunReport skipped;
    skipped.outcome = RunOutcome::succeededWithOmissions;
    skipped.omittedItems = {"/home/someone/Documents/Tax return 2026.pdf"};
    model->finishBackup(skipping, skipped);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_THAT(notifier->storage(), IsEmpty()) << "posted before the key changed";
    skipped.omittedItems.push_back("/home/someone/Documents/Other.pdf");
    model->finishBackup(skipping, skipped);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_THAT(notifier->storage(), SizeIs(1));
    EXPECT_THAT(test::readFile(folder / "settings.ini"), Not(HasSubstr("/home/someone")));
}

// An entry whose time cannot be read is held back from nothing: it goes at the start, as an
// old one does, and the paths its key names go with it, whatever else the entries hold.
TEST_F(AppModelTest, ANotifiedKeyWhoseTimeCannotBeReadGoesAtTheStartWithItsPaths) {
    const auto readable = QString::fromStdString(
        formatInternetDateTime(start - std::chrono::hours(2)) + " firstFailure:kept");
    const auto unreadable = [](const char* time) {
        return QString::fromUtf8(time) +
               QStringLiteral(" omittedFiles:/home/someone/Documents/Diary.txt\n+0");
    };
    const struct {
        const char* label;
        QStringList entries;
    } cases[] = {
        {"alone", {unreadable("2026-13-45T25:00:00Z")}},
        {"beside a readable one", {readable, unreadable("yesterday")}},
        {"without a time", {QStringLiteral("omittedFiles:/home/someone/Documents/Diary.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            QSettings settings(QString::fromStdString((folder / "settings.ini").string()),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("notifications-posted"), c.entries);
        }
        const auto model = makeModel();
        processEvents();
        const auto text = test::readFile(folder / "settings.ini");
        EXPECT_THAT(text, Not(HasSubstr("/home/someone")));
        EXPECT_EQ(text.find("firstFailure:kept") != std::string::npos,
                  c.entries.contains(readable));
    }
}

TEST_F(AppModelTest, FinishingTasksClearsTheirMarksKeepsTheOutcomeAndCountsTheEvent) {
    {
        QSettings settings(QString::fromStdString((folder / "settings.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QString::fromUtf8(UsageTelemetry::optInKey.data()), true);
    }
    // Waiting for the refreshes runs the event loop: the first tick runs first and starts
    // nothing, since nothing is due.
    const auto destination = folderDestination("Disk", folder / "repo");
    configure({destination}, {sourceSet("Documents", {destination.id}, BackupSchedule::manual())});
    const auto model = makeModel();
    processEvents();
    int changes = 0;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { ++changes; });

    BackupRunReport canceled;
    canceled.outcome = RunOutcome::canceled;
    canceled.error = StowlarkError::canceled();
    model->finishBackup(destination, canceled);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_EQ(model->state().lastError, StowlarkError::canceled());
    EXPECT_EQ(model->state().backupEndings.at(destination.id),
              (BackupEnding{RunVerdict::stopped, StowlarkError::canceled()}));
    BackupRunReport withOmissions;
    withOmissions.outcome = RunOutcome::succeededWithOmissions;
    model->finishBackup(destination, withOmissions);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_EQ(model->state().lastError, std::nullopt);

    const auto failed = HistoryBuilder::check(destination.id, RunKind::dataCheck, start, false);
    model->finishActivity(destination, ActivityOutcome::forCheck(failed, start),
                          UsageEvent::verificationRun);
    ASSERT_TRUE(test::waitForRefresh(*model));
    ASSERT_TRUE(model->state().lastOutcome.contains(destination.id));
    EXPECT_FALSE(model->state().lastOutcome.at(destination.id).passed());
    EXPECT_FALSE(model->state().activity.contains(destination.id));
    EXPECT_GT(changes, 0);

    BackupRunReport failedBackup;
    failedBackup.outcome = RunOutcome::failed;
    failedBackup.error = StowlarkError::repositoryNotFound("repo");
    model->finishBackup(destination, failedBackup);
    ASSERT_TRUE(test::waitForRefresh(*model));

    // Counted by verdict: the stopped backup is neither completed nor failed.
    const auto counts = model->telemetry().currentCounts();
    EXPECT_EQ(counts.at("backupFailed"), 1);
    EXPECT_EQ(counts.at("backupCompleted"), 1);
    EXPECT_EQ(counts.at("verificationRun"), 1);
    EXPECT_EQ(counts.size(), 3u);
}

TEST_F(AppModelTest, FinishingATaskAnnouncesItsEndAndTheNewHealthAsOneChange) {
    const auto destination = folderDestination("Disk", folder / "repo");
    configure({destination}, {sourceSet("Documents", {destination.id}, BackupSchedule::manual())});
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
    const auto model = makeModel();
    processEvents(); // the first tick, before the history holds a backup to check
    // What each announcement showed: whether the task's end and the backup it recorded were
    // both visible.
    std::vector<bool> announced;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] {
        const auto& state = model->state();
        announced.push_back(state.lastBackupByRepository.contains(destination.id) &&
                            state.lastOutcome.contains(destination.id) &&
                            !state.progress.contains(destination.id));
    });
    // The services record their run in the history before they return.
    model->history().record(
        HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::succeeded, start, start));
    const auto check = HistoryBuilder::check(destination.id, RunKind::structureCheck, start);
    model->history().record(check);
    model->finishActivity(destination, ActivityOutcome::forCheck(check, start),
                          UsageEvent::verificationRun);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_EQ(announced, std::vector<bool>{true});

    announced.clear();
    BackupRunReport report;
    report.outcome = RunOutcome::succeeded;
    model->finishBackup(destination, report);
    ASSERT_TRUE(test::waitForRefresh(*model));
    EXPECT_EQ(announced, std::vector<bool>{true});
}

TEST_F(AppModelTest, BackUpNowForADestinationNoSourceSetListsStartsNothingAndSaysSo) {
    const auto listed = folderDestination("Listed", folder / "listed");
    const auto unlisted = folderDestination("Unlisted", folder / "unlisted");
    configure({listed, unlisted}, {sourceSet("Documents", {listed.id})});
    const auto model = makeModel();

    model->backUpNow(unlisted);
    EXPECT_THAT(model->state().runningRepositories, IsEmpty());
    const auto why = "Nothing was backed up: this computer does not back up into “Unlisted”, "
                     "which is kept for restoring. Press Back up here to back up into it too.";
    EXPECT_THAT(logMessages(*model, "sources"), ElementsAre(why));
    EXPECT_EQ(model->state().lastOutcome.at(unlisted.id).sentence, why);
}

// Back up now with nothing to back up anywhere starts nothing, and every destination says why
// on its card: with no folder chosen yet (no set, or a set of no folders), or kept for
// restoring.
TEST_F(AppModelTest, BackUpNowForEveryDestinationWithNothingToBackUpSaysWhyOnEach) {
    const auto first = folderDestination("First", folder / "first");
    const auto second = folderDestination("Second", folder / "second");
    const auto noFolder = [](const char* name) {
        return fmt::format("No folder is chosen to back up yet. Choose folders under What to back "
                           "up: they will be backed up into “{}”.",
                           name);
    };
    const auto kept = [](const char* name) {
        return fmt::format("Nothing was backed up: this computer does not back up into “{}”, "
                           "which is kept for restoring. Press Back up here to back up into it "
                           "too.",
                           name);
    };
    auto empty = sourceSet("Documents", {first.id});
    empty.paths.clear();
    struct Case {
        const char* label;
        std::vector<SourceSet> sets;
        bool awaiting;
        std::string firstSays;
        std::string secondSays;
    };
    for (const auto& c : {
             Case{"no set, both awaiting folders", {}, true, noFolder("First"), noFolder("Second")},
             Case{"no set, neither awaiting", {}, false, kept("First"), kept("Second")},
             Case{"a set of no folders", {empty}, false, noFolder("First"), kept("Second")},
         }) {
        SCOPED_TRACE(c.label);
        // The note of the destinations awaiting folders lives in the settings: each case
        // starts without one.
        std::filesystem::remove(folder / "settings.ini");
        configure({}, c.sets);
        const auto model = makeModel();
        for (const auto& each : {first, second}) {
            model->store().add(each);
            ASSERT_EQ(model->addRepository(each, c.awaiting), std::nullopt);
        }
        model->backUpNow(std::nullopt);
        EXPECT_THAT(model->state().runningRepositories, IsEmpty());
        EXPECT_THAT(model->state().activity, IsEmpty());
        EXPECT_EQ(model->state().lastOutcome.at(first.id).sentence, c.firstSays);
        EXPECT_EQ(model->state().lastOutcome.at(second.id).sentence, c.secondSays);
        EXPECT_EQ(model->state().lastOutcome.at(second.id).verdict, RunVerdict::notRun);
    }
}

// Back up now for every destination skips the paused ones, and each says so on its card: with
// every destination paused, the press would otherwise change nothing anyone can see.
TEST_F(AppModelTest, BackUpNowForEveryDestinationSaysWhyEachPausedOneRunsNothing) {
    auto first = folderDestination("First", folder / "first");
    auto second = folderDestination("Second", folder / "second");
    first.isPaused = second.isPaused = true;
    configure({first, second}, {sourceSet("Documents", {first.id, second.id})});
    const auto model = makeModel();

    model->backUpNow(std::nullopt);
    EXPECT_THAT(model->state().runningRepositories, IsEmpty());
    for (const auto& [each, says] :
         {std::pair{first, "Nothing was backed up into “First”: its backups are paused."},
          std::pair{second, "Nothing was backed up into “Second”: its backups are paused."}}) {
        EXPECT_EQ(model->state().lastOutcome.at(each.id).sentence, says);
        EXPECT_EQ(model->state().lastOutcome.at(each.id).verdict, RunVerdict::notRun);
    }
    EXPECT_THAT(logMessages(*model, "destinations"), Contains(HasSubstr("are paused")).Times(2));
}

// With no folder chosen, there is nothing to back up into a kept backup: Back up here says
// where folders are chosen, which will back up into it. A set there is lists it now; with none,
// the first one made will. Either way it is no longer kept for restoring: its health tells
// that folders are still to be chosen, and Back up here is not offered again.
TEST_F(AppModelTest, BackUpHereWithNoFolderChosenSaysWhereToChooseThem) {
    const auto kept = folderDestination("Old laptop", folder / "kept");
    auto empty = sourceSet("Documents", {});
    empty.paths.clear();
    for (const auto& sets : {std::vector<SourceSet>{}, std::vector{empty}}) {
        SCOPED_TRACE(sets.size());
        configure({kept}, sets);
        const auto model = makeModel();
        ASSERT_TRUE(test::refreshAndWait(*model));
        // Never checked, so not known to be good; never failing for backups it does not get.
        EXPECT_EQ(model->state().assessments.at(kept.id).state, HealthState::attention);
        model->backUpHere(kept);
        EXPECT_THAT(model->state().runningRepositories, IsEmpty());
        EXPECT_EQ(model->state().lastOutcome.at(kept.id).sentence,
                  "No folder is chosen to back up yet. Choose folders under What to back up: "
                  "they will be backed up into “Old laptop”.");
        ASSERT_EQ(model->state().sourceSets.size(), sets.size());
        if (!sets.empty()) {
            EXPECT_EQ(model->state().sourceSets[0].destinationIDs, std::vector{kept.id});
        }
        ASSERT_TRUE(test::waitForRefresh(*model));
        EXPECT_TRUE(backsUpInto(model->state(), kept.id)) << "Back up here is offered again";
        const auto& assessment = model->state().assessments.at(kept.id);
        EXPECT_EQ(assessment.state, HealthState::attention);
        EXPECT_EQ(assessment.headline, "No folder is chosen to back up into “Old laptop” yet.");
        EXPECT_EQ(model->statusHeadline(), assessment.headline);
        EXPECT_THAT(assessment.findings,
                    Contains(Field(&HealthFinding::suggestion,
                                   "Choose folders under What to back up: they will be backed up "
                                   "into “Old laptop”.")));
        EXPECT_THAT(
            assessment.findings,
            Not(Contains(Field(&HealthFinding::kind, HealthFinding::Kind::keptForRestoring))));
        model->backUpNow(kept);
        EXPECT_THAT(model->state().runningRepositories, IsEmpty());
        EXPECT_EQ(model->state().lastOutcome.at(kept.id).sentence,
                  "No folder is chosen to back up yet. Choose folders under What to back up: "
                  "they will be backed up into “Old laptop”.");
        EXPECT_EQ(model->addSourceFolders({(folder / "Documents").string()}, std::nullopt),
                  std::nullopt);
        EXPECT_EQ(model->state().sourceSets.at(0).destinationIDs, std::vector{kept.id});
    }
}

} // namespace
} // namespace stowlark::test
