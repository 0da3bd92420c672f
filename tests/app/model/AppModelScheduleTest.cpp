#include "app/model/AppModel.hpp"
#include "app/model/AppSettings.hpp"

#include "orchestration/scheduling/DeferralReason.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/ModelRefresh.hpp"

#include <QElapsedTimer>
#include <QSettings>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using AppModelScheduleTest = ModelFixture;

TEST_F(AppModelScheduleTest, ASimulatedDayOfTicksBacksUpWhenDueAndLogsEachPostponementOnce) {
    PinnedLocale locale;
    const auto disk = diskDestination("Travel disk", "TRAVEL");
    configure({disk}, {sourceSet("Documents", {disk.id})});
    const auto model = makeModel();
    model->history().record(HistoryBuilder::run(disk.id, RunKind::backup, RunOutcome::succeeded,
                                                start - std::chrono::minutes(10),
                                                start - std::chrono::minutes(5)));
    const auto detached = "Backup of “Travel disk” postponed: " +
                          DeferralReason::destinationNotConnected("Travel disk").explanation();
    const auto lowBattery =
        "Backup of “Travel disk” postponed: " + DeferralReason::lowBattery(0.1, 0.2).explanation();

    // A tick every five minutes for a day from 08:00; the disk is attached from 10:00 to
    // 13:00 and from 18:00 on; the battery runs low from 11:00 to 12:00 and from 15:00 to
    // 16:00. Without a stored password every backup fails at once, so the last success stays
    // at 07:55 and a backup is due at every tick while the disk is attached and charged.
    int dueTicks = 0;
    for (int minute = 0; minute < 24 * 60; minute += 5) {
        const int hour = 8 + minute / 60;
        const bool attached = (hour >= 10 && hour < 13) || hour >= 18;
        const bool lowCharge = hour == 11 || hour == 15;
        if (attached) {
            std::filesystem::create_directories(media / "TRAVEL");
        } else {
            std::filesystem::remove_all(media / "TRAVEL");
        }
        power->setPluggedIn(!lowCharge);
        power->setBatteryFraction(lowCharge ? std::optional(0.1) : std::nullopt);
        dueTicks += attached && !lowCharge ? 1 : 0;
        model->runScheduledWork();
        ASSERT_TRUE(settle(*model));
        clock->advance(300);
    }

    // A detached disk is named before the battery is looked at.
    EXPECT_THAT(logMessages(*model, "schedule"), ElementsAre(detached, lowBattery, detached));
    const auto runs = model->history().recentRuns(1000, disk.id);
    EXPECT_EQ(std::ranges::count_if(runs,
                                    [](const RunRecord& run) {
                                        return run.kind == RunKind::backup &&
                                               run.outcome == RunOutcome::failed;
                                    }),
              dueTicks);
}

TEST_F(AppModelScheduleTest, TheSamePostponementIsLoggedOnceAndAgainAfterTheScheduleClearsIt) {
    const auto server = folderDestination("Server", folder / "server");
    configure({server}, {sourceSet("Documents", {server.id})});
    const auto model = makeModel();
    model->history().record(
        HistoryBuilder::run(server.id, RunKind::backup, RunOutcome::succeeded, start, start));
    const auto paused = "Backup of “Server” postponed: " + DeferralReason::paused().explanation();

    model->setPausedUntil(start + std::chrono::hours(5));
    clock->advance(2 * 3600);
    model->runScheduledWork();
    model->runScheduledWork();
    EXPECT_THAT(logMessages(*model, "schedule"), ElementsAre(paused));

    // Not paused and not due: the schedule clears the note, so the next pause is logged again.
    model->setPausedUntil(std::nullopt);
    model->history().record(HistoryBuilder::run(server.id, RunKind::backup, RunOutcome::succeeded,
                                                clock->now(), clock->now()));
    model->runScheduledWork();
    model->setPausedUntil(clock->now() + std::chrono::hours(5));
    clock->advance(2 * 3600);
    model->runScheduledWork();
    EXPECT_THAT(logMessages(*model, "schedule"), ElementsAre(paused, paused));
}

TEST_F(AppModelScheduleTest, ADestinationNoSourceSetListsIsSkippedEntirely) {
    const auto orphan = folderDestination("Orphan", folder / "orphan");
    std::filesystem::create_directories(folder / "orphan");
    configure({orphan}, {});
    const auto model = makeModel();
    // Backed up once, long ago: without a source set nothing is due, not even a check.
    model->history().record(
        HistoryBuilder::run(orphan.id, RunKind::backup, RunOutcome::succeeded, start, start));
    model->setPausedUntil(start + std::chrono::hours(5));
    model->runScheduledWork();
    EXPECT_THAT(model->state().activity, IsEmpty());
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

TEST_F(AppModelScheduleTest, ADisabledSourceSetStopsOnlyTheBackupsNotTheChecks) {
    struct Case {
        const char* what;
        bool isEnabled;
        BackupSchedule schedule;
    };
    // Backed up an hour ago, never checked: a structure check is due either way.
    for (const auto& c : {Case{"enabled, backup not due", true, BackupSchedule::daily(2, 0)},
                          Case{"disabled, backup due", false, BackupSchedule::hourly()},
                          Case{"disabled, backup not due", false, BackupSchedule::daily(2, 0)}}) {
        SCOPED_TRACE(c.what);
        const auto destination = folderDestination("Local", folder / "repo");
        std::filesystem::create_directories(folder / "repo");
        auto set = sourceSet("Documents", {destination.id}, c.schedule);
        set.isEnabled = c.isEnabled;
        configure({destination}, {set});
        const auto model = makeModel();
        model->history().record(
            HistoryBuilder::run(destination.id, RunKind::backup, RunOutcome::succeeded,
                                start - std::chrono::hours(1), start - std::chrono::hours(1)));
        model->runScheduledWork();
        const auto activity = model->state().activity.find(destination.id);
        ASSERT_NE(activity, model->state().activity.end());
        EXPECT_EQ(activity->second, RepositoryActivity::checking(false));
        EXPECT_FALSE(model->state().runningRepositories.contains(destination.id));
        EXPECT_TRUE(settle(*model));
    }
}

TEST_F(AppModelScheduleTest, OnboardingStopsTheTickBeforeTheLoginItem) {
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(folder / "autostart"));
}

TEST_F(AppModelScheduleTest, TheLoginItemIsRegisteredOnceForAnInstalledProgram) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    struct Case {
        const char* label;
        std::optional<std::string> uiTesting;
        bool registers;
    };
    for (const auto& c : {Case{"plain", std::nullopt, true}, Case{"ui testing", "1", false},
                          Case{"ui testing spelled out", "true", true}}) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder / "autostart");
        std::filesystem::remove(folder / "settings.ini");
        environment.clear();
        if (c.uiTesting) {
            environment["STOWLARK_UI_TESTING"] = *c.uiTesting;
        }
        const auto model = makeModel();
        model->runScheduledWork();
        model->runScheduledWork();
        EXPECT_EQ(options().loginItem.exists(), c.registers);
    }
    const auto lines = ModelFixture::logMessages(*makeModel(), "schedule");
    EXPECT_EQ(std::ranges::count(lines, "Stowlark will open at login, so scheduled backups can "
                                        "run."),
              2);
}

TEST_F(AppModelScheduleTest, AnEntryTheUserRemovedIsNotWrittenAgainButAnotherInstallationWritesIt) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto written = [&] {
        return std::ranges::count(logMessages(*makeModel(), "schedule"),
                                  "Stowlark will open at login, so scheduled backups can run.");
    };
    makeModel()->runScheduledWork();
    ASSERT_TRUE(options().loginItem.exists());
    // Some desktops turn a login item off by deleting its entry.
    std::filesystem::remove(options().loginItem.entryPath());
    makeModel()->runScheduledWork();
    install(); // installed again over the same tree
    makeModel()->runScheduledWork();
    EXPECT_FALSE(options().loginItem.exists());
    EXPECT_EQ(written(), 1);

    // Another installation writes its own entry once.
    program = folder / "other prefix/bin/stowlark";
    writeFile(folder / "other prefix/share/stowlark/installation", "installed\n");
    makeModel()->runScheduledWork();
    EXPECT_TRUE(options().loginItem.exists());
    EXPECT_THAT(readFile(options().loginItem.entryPath()),
                HasSubstr("\nExec=\"" + program.string() + "\" --login\n"));
    EXPECT_EQ(written(), 2);
}

TEST_F(AppModelScheduleTest, AStartLeavesTheLoginItemTheUserTurnedOffAsItIs) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const std::string turnedOff = options().loginItem.entryText() + "Hidden=true\n";
    writeFile(entry, turnedOff);
    makeModel()->runScheduledWork();
    EXPECT_EQ(readFile(entry), turnedOff);
    // The entry found counts as this installation's: once the user deletes it, it stays away.
    std::filesystem::remove(entry);
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

TEST_F(AppModelScheduleTest, AnEntryNamingATreeMovedAwayFollowsTheRunningInstallationOnce) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const auto moved = [&](const std::string& exec) {
        return "[Desktop Entry]\nType=Application\nName=Stowlark\nName[fr]=Stowlark (copies)\n"
               "Comment=Keeps your backups running on schedule\n# the user's note\nExec=" +
               exec + "\nX-GNOME-Autostart-Delay=20\n";
    };
    // The tree was installed elsewhere and moved here; the old entry was remembered there.
    writeFile(entry, moved("\"" + (folder / "old prefix/bin/stowlark").string() + "\""));
    AppSettings::write(*AppSettings::open(options().settingsFile), AppSettings::loginItemWrittenFor,
                       {(folder / "old prefix/bin/stowlark").string()});
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_EQ(readFile(entry),
              moved("\"" + program.string() + "\" --login\nX-Stowlark-Login=true"));
    // A later start finds it current and says nothing more.
    makeModel()->runScheduledWork();
    const auto lines = logMessages(*makeModel(), "schedule");
    EXPECT_THAT(lines, ElementsAre("The login entry named a Stowlark that is no longer there; it "
                                   "now opens this one, so scheduled backups can run."));
    // And it is this installation's now: once deleted, it stays away.
    std::filesystem::remove(entry);
    makeModel()->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(AppModelScheduleTest, AnEntryTurnedOffOrNotOursIsNeverUpdated) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const auto gone = "\"" + (folder / "old prefix/bin/stowlark").string() + "\"";
    writeFile(folder / "other prefix/bin/stowlark", "");
    const auto written = options().loginItem.entryText();
    for (const auto& text : {
             "[Desktop Entry]\nExec=" + gone + "\nHidden=true\n",
             "[Desktop Entry]\nExec=" + gone + "\nX-GNOME-Autostart-enabled=false\n",
             "[Desktop Entry]\nExec=nice " + gone + "\n",
             "[Desktop Entry]\nExec=\"" + (folder / "other prefix/bin/stowlark").string() + "\"\n",
             // The user's copy of the launcher entry, added in the desktop's settings.
             "[Desktop Entry]\nType=Application\nName=Stowlark\nComment=Keep encrypted copies "
             "of your files and prove that they restore\nExec=\"" +
                 program.string() + "\"\nCategories=Utility;Archiving;\n",
             // Ours, but the user took the login argument out.
             std::string(written).replace(written.find(" --login"), 8, ""),
         }) {
        SCOPED_TRACE(text);
        // Whatever the settings remember writing, none of these is the program's to change.
        AppSettings::write(*AppSettings::open(options().settingsFile),
                           AppSettings::loginItemWrittenFor,
                           {program.string(), (folder / "old prefix/bin/stowlark").string()});
        writeFile(entry, text);
        const auto model = makeModel();
        model->runScheduledWork();
        EXPECT_EQ(readFile(entry), text);
        EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
    }
}

TEST_F(AppModelScheduleTest, AnEntryWrittenBeforeTheLoginArgumentTakesIt) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const auto old = options().loginItem.entryText();
    // As written then: neither the login argument nor the program's key.
    auto before = std::string(old).replace(old.find(" --login"), 8, "");
    const std::string key = "X-Stowlark-Login=true\n";
    writeFile(entry, before.replace(before.find(key), key.size(), ""));
    AppSettings::write(*AppSettings::open(options().settingsFile), AppSettings::loginItemWrittenFor,
                       {program.string()});
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_EQ(readFile(entry), old);
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

// Without saved settings the program cannot know that the user deleted its entry, so it does
// not write one: written anyway, it would come back at every start.
TEST_F(AppModelScheduleTest, WhenTheSettingsCannotBeSavedADeletedEntryStaysDeleted) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    std::filesystem::create_directories(folder / "settings.ini");
    const auto entry = options().loginItem.entryPath();
    int written = 0;
    for (int start = 0; start < 3; ++start) {
        makeModel()->runScheduledWork();
        if (std::filesystem::exists(entry)) {
            ++written;
            std::filesystem::remove(entry);
        }
    }
    EXPECT_EQ(written, 0);
    const auto warnings = makeModel()->history().logEntries(std::nullopt, LogLevel::warning, 10);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].message,
              "Could not set Stowlark to open at login: Stowlark's settings could not be saved.");

    // A stale entry that carries the program's key still follows the installation: that needs
    // no memory.
    writeFile(entry, "[Desktop Entry]\nExec=\"" + (folder / "old prefix/bin/stowlark").string() +
                         "\" --login\nX-Stowlark-Login=true\n");
    makeModel()->runScheduledWork();
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\nExec=\"" + program.string() +
                                   "\" --login\nX-Stowlark-Login=true\n");
}

TEST_F(AppModelScheduleTest, AProgramRunFromItsBuildTreeNeverRegisters) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    program = folder / "build/app/stowlark";
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(folder / "autostart"));
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

TEST_F(AppModelScheduleTest, AFailedRegistrationIsLoggedAsAWarningOnce) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    writeFile(folder / "autostart", "a file where the folder should be");
    const auto model = makeModel();
    model->runScheduledWork();
    model->runScheduledWork();
    const auto warnings = model->history().logEntries(std::nullopt, LogLevel::warning, 10);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].message.starts_with("Could not set Stowlark to open at login: "));
}

TEST_F(AppModelScheduleTest, AFolderOnADiskWhoseEmptyMountFolderStaysWaitsForTheDisk) {
    PinnedLocale locale;
    const auto onDisk = folderDestination("Travel", media / "TRAVEL" / "repo");
    configure({onDisk}, {sourceSet("Documents", {onDisk.id})});
    const auto model = makeModel();
    // Backed up long ago: a backup, both checks and a drill are all due.
    const auto longAgo = start - std::chrono::hours(24 * 60);
    model->history().record(
        HistoryBuilder::run(onDisk.id, RunKind::backup, RunOutcome::succeeded, longAgo, longAgo));
    // The disk was unmounted, and its folder stayed, empty.
    std::filesystem::create_directories(media / "TRAVEL");
    unmounted->insert(media / "TRAVEL");

    model->runScheduledWork();
    EXPECT_TRUE(model->state().activity.empty()) << "nothing starts against an absent disk";
    ASSERT_TRUE(settle(*model));
    EXPECT_THAT(logMessages(*model, "schedule"),
                ElementsAre("Backup of “Travel” postponed: " +
                            DeferralReason::destinationNotConnected("Travel").explanation()));
    EXPECT_EQ(model->history().recentRuns(10, onDisk.id).size(), 1u);
    EXPECT_THAT(model->history().verifications(longAgo, onDisk.id), IsEmpty());
    EXPECT_THAT(model->history().drills(longAgo, onDisk.id), IsEmpty());
    EXPECT_EQ(model->freeBytes(onDisk), std::nullopt) << "not the system disk's space";
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto& findings = model->state().assessments.at(onDisk.id).findings;
    EXPECT_TRUE(std::ranges::any_of(findings, [](const HealthFinding& finding) {
        return finding.kind == HealthFinding::Kind::destinationUnreachable &&
               finding.suggestion.starts_with("Connect the disk");
    }));

    // Mounted again, the backup is due at once (it fails here: no password is stored).
    unmounted->clear();
    model->runScheduledWork();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->history().recentRuns(10, onDisk.id).size(), 2u);
}

TEST_F(AppModelScheduleTest, MountingAndUnmountingADiskStartsATick) {
    const auto disk = diskDestination("Travel disk", "TRAVEL");
    configure({disk}, {sourceSet("Documents", {disk.id})});
    std::filesystem::create_directories(media);
    auto settings = options();
    settings.watchesSystem = true;
    AppModel model(notifier, settings);
    model.history().record(
        HistoryBuilder::run(disk.id, RunKind::backup, RunOutcome::succeeded, start, start));
    const auto detachedLines = [&] {
        return std::ranges::count_if(logMessages(model, "schedule"), [](const std::string& line) {
            return line.ends_with("is not connected.");
        });
    };
    const auto waitFor = [&](std::int64_t lines) {
        QElapsedTimer timer;
        timer.start();
        while (detachedLines() != lines && timer.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return detachedLines() == lines;
    };
    ASSERT_TRUE(waitFor(1)); // the first tick
    // Attached and not due, the note is cleared; detached again, it is written anew.
    std::filesystem::create_directories(media / "TRAVEL");
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::filesystem::remove_all(media / "TRAVEL");
    EXPECT_TRUE(waitFor(2));
}

} // namespace
} // namespace stowlark::test
