/*
 * Tests when AppModel's scheduled tick (runScheduledWork) starts backups, checks and restore
 * tests, when it holds them back, and how it registers the program to open at login. Each test
 * configures destinations and source sets before makeModel, seeds the shared history with
 * HistoryBuilder or failedRun records, then drives ticks by moving the fixture's clock, power
 * state, mount folders, keyring and environment. Work a tick starts is finished with settle before
 * the next step. Results are then read from the model's state, its run history, the "schedule" and
 * "destinations" log lines, and the autostart entry on disk.
 */
#include "app/model/AppModel.hpp"
#include "app/model/AppSettings.hpp"

#include "orchestration/scheduling/DeferralReason.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/LockableKeyring.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <atomic>
#include <gmock/gmock.h>
#include <set>

namespace stowlark::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using AppModelScheduleTest = ModelFixture;

TEST_F(AppModelScheduleTest, ASimulatedDayOfTicksBacksUpWhenDueWaitsOutRefusalsAndLogsOnce) {
    // Kept alive for the whole test, because the expected log lines below are built from
    // explanation() text and compared as exact strings.
    PinnedLocale locale;
    // A disk destination counts as attached only while the media/TRAVEL folder exists; the loop
    // below creates and removes it to plug and unplug the disk.
    const auto disk = diskDestination("Travel disk", "TRAVEL");
    auto documents = sourceSet("Documents", {disk.id});
    documents.paths = {(folder / "Documents").string()};
    std::filesystem::create_directories(documents.paths.front());
    configure({disk}, {documents});
    // With a password saved, each try reaches the repository and fails there with repo_not_found
    // instead of stopping for a missing password.
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, disk.id);
    const auto model = makeModel();
    // The last success ends five minutes before the start; with the start at 08:00 that is 07:55,
    // so a backup is due as soon as the disk is there.
    model->history().record(HistoryBuilder::run(disk.id, RunKind::backup, RunOutcome::succeeded,
                                                start - std::chrono::minutes(10),
                                                start - std::chrono::minutes(5)));
    // Builds a schedule line exactly as the model words it, so the expected log can be written
    // from DeferralReason values alone.
    const auto postponed = [](const DeferralReason& reason) {
        return "Backup of “Travel disk” postponed: " + reason.explanation();
    };
    const auto detached = postponed(DeferralReason::destinationNotConnected("Travel disk"));
    const auto lowBattery = postponed(DeferralReason::lowBattery(0.1, 0.2));
    const auto refused = postponed(DeferralReason::lastingFailure());

    // A tick every five minutes for a day from 08:00; the disk is attached from 10:00 to
    // 13:00 and from 18:00 on; the battery runs low from 11:00 to 12:00 and from 15:00 to
    // 16:00. There is no backup on the disk, so every backup fails at once and the last success
    // stays at 07:55: a backup is tried when the disk comes, then once an hour, never at
    // every tick.
    std::vector<int> tried;
    // 288 ticks five minutes apart. The minute is counted from the start, so minute 120 is 10:00
    // and minute 600 is 18:00.
    for (int minute = 0; minute < 24 * 60; minute += 5) {
        // The hour keeps counting past midnight (minute 1380 gives 31), so "hour >= 18" also
        // covers the next morning up to 07:55.
        const int hour = 8 + minute / 60;
        const bool attached = (hour >= 10 && hour < 13) || hour >= 18;
        const bool lowCharge = hour == 11 || hour == 15;
        if (attached) {
            std::filesystem::create_directories(media / "TRAVEL");
        } else {
            std::filesystem::remove_all(media / "TRAVEL");
        }
        // A low charge is simulated as unplugged with a 10% battery; otherwise the machine is
        // plugged in and reports no battery fraction.
        power->setPluggedIn(!lowCharge);
        power->setBatteryFraction(lowCharge ? std::optional(0.1) : std::nullopt);
        model->runScheduledWork();
        // Read straight after the tick and before settle, because settle lets the started backup
        // finish and leave runningRepositories.
        if (model->state().runningRepositories.contains(disk.id)) {
            tried.push_back(minute);
        }
        // Every try must end before the clock moves, so the next tick sees its failure in the
        // history.
        ASSERT_TRUE(settle(*model));
        // 300 seconds, one tick interval.
        clock->advance(300);
    }

    // 10:00, as the disk comes; 12:00, an hour after the refusal, the battery charged; then
    // from 18:00, as the disk comes, every hour to 07:00.
    std::vector<int> expected = {120, 240};
    // The hourly tries from 18:00 to 07:00: 14 minutes values, for 16 tries in all with 120 and
    // 240.
    for (int minute = 600; minute < 24 * 60; minute += 60) {
        expected.push_back(minute);
    }
    EXPECT_EQ(tried, expected);
    const auto runs = model->history().recentRuns(1000, disk.id);
    // Each try is recorded as a failed backup with repo_not_found, so the count of such runs
    // equals the number of tries: 16.
    EXPECT_EQ(std::ranges::count_if(runs,
                                    [](const RunRecord& run) {
                                        return run.kind == RunKind::backup &&
                                               run.outcome == RunOutcome::failed &&
                                               run.errorCode == "repo_not_found";
                                    }),
              std::ssize(expected));
    // A detached disk is named before the battery is looked at; the wait after a refusal is
    // told once after each try. At 11:00 the hour is over but the battery low, so the due
    // check is tried instead of the backup, and refused too: its wait is told at 11:05.
    std::vector<std::string> lines = {detached, refused, lowBattery, refused, refused, detached};
    // One more wait line after each of the 14 hourly tries from 18:00.
    lines.insert(lines.end(), expected.size() - 2, refused);
    // The check tried at 11:00, while the battery was low, is the last structure check: start plus
    // three hours.
    EXPECT_EQ(model->history().lastRun(RunKind::structureCheck, disk.id)->finishedAt,
              start + std::chrono::hours(3));
    EXPECT_EQ(logMessages(*model, "schedule"), lines);
}

// A pause note is logged once however many ticks meet it, and logged again only after a tick that
// finds nothing to hold back has cleared it.
TEST_F(AppModelScheduleTest, TheSamePostponementIsLoggedOnceAndAgainAfterTheScheduleClearsIt) {
    const auto server = folderDestination("Server", folder / "server");
    configure({server}, {sourceSet("Documents", {server.id})});
    const auto model = makeModel();
    // Backed up at the start, so two hours later a backup is due and the pause is what holds it
    // back.
    model->history().record(
        HistoryBuilder::run(server.id, RunKind::backup, RunOutcome::succeeded, start, start));
    const auto paused = "Backup of “Server” postponed: " + DeferralReason::paused().explanation();

    model->setPausedUntil(start + std::chrono::hours(5));
    clock->advance(2 * 3600);
    // Two ticks under the same pause give a single log line.
    model->runScheduledWork();
    model->runScheduledWork();
    EXPECT_THAT(logMessages(*model, "schedule"), ElementsAre(paused));

    // Not paused and not due: the schedule clears the note, so the next pause is logged again.
    model->setPausedUntil(std::nullopt);
    // A fresh success makes the next tick find nothing due, which clears the remembered note.
    model->history().record(HistoryBuilder::run(server.id, RunKind::backup, RunOutcome::succeeded,
                                                clock->now(), clock->now()));
    model->runScheduledWork();
    // The second pause begins at the current clock, so two hours later the backup is due again and
    // held back again.
    model->setPausedUntil(clock->now() + std::chrono::hours(5));
    clock->advance(2 * 3600);
    model->runScheduledWork();
    EXPECT_THAT(logMessages(*model, "schedule"), ElementsAre(paused, paused));
}

// A destination that no source set names is not looked at by the tick at all: nothing is started
// and not even the pause is logged.
TEST_F(AppModelScheduleTest, ADestinationNoSourceSetListsIsSkippedEntirely) {
    const auto orphan = folderDestination("Orphan", folder / "orphan");
    std::filesystem::create_directories(folder / "orphan");
    configure({orphan}, {});
    const auto model = makeModel();
    // Backed up once, long ago: without a source set nothing is due, not even a check.
    model->history().record(
        HistoryBuilder::run(orphan.id, RunKind::backup, RunOutcome::succeeded, start, start));
    // The pause would produce a log line for any destination the tick did consider; the empty log
    // shows this one was not.
    model->setPausedUntil(start + std::chrono::hours(5));
    model->runScheduledWork();
    EXPECT_THAT(model->state().activity, IsEmpty());
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

// Whether the set is enabled and whether its backup is due, each case ends with a quick structure
// check on the destination and no backup.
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
        // Each case configures afresh and builds its own model; settle at the end keeps one case's
        // check from running into the next.
        SCOPED_TRACE(c.what);
        const auto destination = folderDestination("Local", folder / "repo");
        std::filesystem::create_directories(folder / "repo");
        // daily(2, 0) keeps the backup from being due an hour after the last one; hourly() makes
        // it due, which only the disabled flag then stops.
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
        // checking(false) is the quick structure check, not the deep data check.
        EXPECT_EQ(activity->second, RepositoryActivity::checking(false));
        // runningRepositories stays empty of the destination, so no backup was started alongside
        // the check.
        EXPECT_FALSE(model->state().runningRepositories.contains(destination.id));
        EXPECT_TRUE(settle(*model));
    }
}

// No destination is configured and install() is not called; the tick leaves the autostart folder
// unwritten.
TEST_F(AppModelScheduleTest, OnboardingStopsTheTickBeforeTheLoginItem) {
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(folder / "autostart"));
}

// The login entry is written on the first tick after install, and its log line appears once per
// writing case, not once per tick.
TEST_F(AppModelScheduleTest, TheLoginItemIsRegisteredOnceForAnInstalledProgram) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    struct Case {
        const char* label;
        std::optional<std::string> uiTesting;
        bool registers;
    };
    // Only the exact value "1" for STOWLARK_UI_TESTING stops the registration; "true" does not.
    for (const auto& c : {Case{"plain", std::nullopt, true}, Case{"ui testing", "1", false},
                          Case{"ui testing spelled out", "true", true}}) {
        SCOPED_TRACE(c.label);
        // Removing both the autostart folder and settings.ini makes each case start as if nothing
        // had been written before.
        std::filesystem::remove_all(folder / "autostart");
        std::filesystem::remove(folder / "settings.ini");
        environment.clear();
        if (c.uiTesting) {
            environment["STOWLARK_UI_TESTING"] = *c.uiTesting;
        }
        const auto model = makeModel();
        // Two ticks per case; the log count below shows the second tick writes nothing more.
        model->runScheduledWork();
        model->runScheduledWork();
        EXPECT_EQ(options().loginItem.exists(), c.registers);
    }
    // The history outlives each model, so a fresh model reads the lines of all three cases: one
    // each from "plain" and "ui testing spelled out".
    const auto lines = ModelFixture::logMessages(*makeModel(), "schedule");
    EXPECT_EQ(std::ranges::count(lines, "Stowlark will open at login, so scheduled backups can "
                                        "run."),
              2);
}

TEST_F(AppModelScheduleTest, AnEntryTheUserRemovedIsNotWrittenAgainButAnotherInstallationWritesIt) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    // Counts the login-item lines through a fresh model, which sees every start's log in the
    // shared history.
    const auto written = [&] {
        return std::ranges::count(logMessages(*makeModel(), "schedule"),
                                  "Stowlark will open at login, so scheduled backups can run.");
    };
    makeModel()->runScheduledWork();
    ASSERT_TRUE(options().loginItem.exists());
    // Some desktops turn a login item off by deleting its entry.
    std::filesystem::remove(options().loginItem.entryPath());
    makeModel()->runScheduledWork();
    // Installing over the same tree leaves the program path unchanged, so the remembered deletion
    // still holds.
    install(); // installed again over the same tree
    makeModel()->runScheduledWork();
    EXPECT_FALSE(options().loginItem.exists());
    EXPECT_EQ(written(), 1);

    // Another installation writes its own entry once.
    program = folder / "other prefix/bin/stowlark";
    writeFile(folder / "other prefix/share/stowlark/installation", "installed\n");
    makeModel()->runScheduledWork();
    EXPECT_TRUE(options().loginItem.exists());
    // The entry runs the new path, quoted, with --login.
    EXPECT_THAT(readFile(options().loginItem.entryPath()),
                HasSubstr("\nExec=\"" + program.string() + "\" --login\n"));
    // One line for the first write and one for the other installation's write.
    EXPECT_EQ(written(), 2);
}

// An entry found already in place, even one turned off with Hidden=true, is kept byte for byte.
TEST_F(AppModelScheduleTest, AStartLeavesTheLoginItemTheUserTurnedOffAsItIs) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    // entryText() is what the program itself would write; Hidden=true appended marks it turned
    // off.
    const std::string turnedOff = options().loginItem.entryText() + "Hidden=true\n";
    writeFile(entry, turnedOff);
    makeModel()->runScheduledWork();
    EXPECT_EQ(readFile(entry), turnedOff);
    // The entry found counts as this installation's: once the user deletes it, it stays away.
    std::filesystem::remove(entry);
    const auto model = makeModel();
    model->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(entry));
    // No login line is written when the user's deletion is respected.
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

TEST_F(AppModelScheduleTest, AnEntryNamingATreeMovedAwayFollowsTheRunningInstallationOnce) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    // The entry carries a localised name, a user comment and a start delay, all of which the
    // update must keep as they are.
    const auto moved = [&](const std::string& exec) {
        return "[Desktop Entry]\nType=Application\nName=Stowlark\nName[fr]=Stowlark (copies)\n"
               "Comment=Keeps your backups running on schedule\n# the user's note\nExec=" +
               exec + "\nX-GNOME-Autostart-Delay=20\n";
    };
    // The tree was installed elsewhere and moved here; the old entry was remembered there.
    writeFile(entry, moved("\"" + (folder / "old prefix/bin/stowlark").string() + "\""));
    // The settings remember writing the entry for the old path, so the program treats this entry
    // as its own.
    AppSettings::write(*AppSettings::open(options().settingsFile), AppSettings::loginItemWrittenFor,
                       {(folder / "old prefix/bin/stowlark").string()});
    const auto model = makeModel();
    model->runScheduledWork();
    // Only the Exec line changes: it now runs this program with --login, and the program's
    // X-Stowlark-Login key is added straight after it.
    EXPECT_EQ(readFile(entry),
              moved("\"" + program.string() + "\" --login\nX-Stowlark-Login=true"));
    // A later start finds it current and says nothing more.
    makeModel()->runScheduledWork();
    // Across three starts the fresh model finds a single message, from the first start.
    const auto lines = logMessages(*makeModel(), "schedule");
    EXPECT_THAT(lines, ElementsAre("The login entry named a Stowlark that is no longer there; it "
                                   "now opens this one, so scheduled backups can run."));
    // And it is this installation's now: once deleted, it stays away.
    std::filesystem::remove(entry);
    makeModel()->runScheduledWork();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// Each text is left as it is and nothing is logged, even though the settings claim both the
// current and the old path.
TEST_F(AppModelScheduleTest, AnEntryTurnedOffOrNotOursIsNeverUpdated) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const auto gone = "\"" + (folder / "old prefix/bin/stowlark").string() + "\"";
    // Makes the "other prefix" program exist, so an entry naming it points at a program that is
    // still there.
    writeFile(folder / "other prefix/bin/stowlark", "");
    const auto written = options().loginItem.entryText();
    // Turned off by Hidden, turned off by the desktop's enabled key, run through another command,
    // naming another existing program, the user's launcher copy, and this program's own entry
    // without --login.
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

// An entry in the older form, remembered as written for this program, is brought up to the current
// text without a log line.
TEST_F(AppModelScheduleTest, AnEntryWrittenBeforeTheLoginArgumentTakesIt) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    const auto entry = options().loginItem.entryPath();
    const auto old = options().loginItem.entryText();
    // As written then: neither the login argument nor the program's key.
    auto before = std::string(old).replace(old.find(" --login"), 8, "");
    const std::string key = "X-Stowlark-Login=true\n";
    // Also drops the X-Stowlark-Login line, so the file holds neither mark of the current form.
    writeFile(entry, before.replace(before.find(key), key.size(), ""));
    AppSettings::write(*AppSettings::open(options().settingsFile), AppSettings::loginItemWrittenFor,
                       {program.string()});
    const auto model = makeModel();
    model->runScheduledWork();
    // After the tick the file equals the current entryText() exactly, argument and key included.
    EXPECT_EQ(readFile(entry), old);
    EXPECT_THAT(logMessages(*model, "schedule"), IsEmpty());
}

// Without saved settings the program cannot know that the user deleted its entry, so it does
// not write one: written anyway, it would come back at every start.
TEST_F(AppModelScheduleTest, WhenTheSettingsCannotBeSavedADeletedEntryStaysDeleted) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    // A directory where the settings file belongs, so the settings can never be saved.
    std::filesystem::create_directories(folder / "settings.ini");
    const auto entry = options().loginItem.entryPath();
    int written = 0;
    // Three separate starts; any entry one of them wrote would be deleted again, as a user turning
    // it off would.
    for (int start = 0; start < 3; ++start) {
        makeModel()->runScheduledWork();
        if (std::filesystem::exists(entry)) {
            ++written;
            std::filesystem::remove(entry);
        }
    }
    EXPECT_EQ(written, 0);
    // One warning per start: each of the three models tries, fails to save, and says so.
    const auto warnings = makeModel()->history().logEntries(std::nullopt, LogLevel::warning, 10);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].message,
              "Could not set Stowlark to open at login: Stowlark's settings could not be saved.");

    // A stale entry that carries the program's key still follows the installation: that needs
    // no memory.
    writeFile(entry, "[Desktop Entry]\nExec=\"" + (folder / "old prefix/bin/stowlark").string() +
                         "\" --login\nX-Stowlark-Login=true\n");
    makeModel()->runScheduledWork();
    // Only the path in Exec changes.
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\nExec=\"" + program.string() +
                                   "\" --login\nX-Stowlark-Login=true\n");
}

// Even after install(), a program path inside a build folder writes no entry and logs nothing.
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

// A file named autostart blocks creating the folder, so registering fails on every tick.
TEST_F(AppModelScheduleTest, AFailedRegistrationIsLoggedAsAWarningOnce) {
    install();
    const auto destination = folderDestination("Local", folder / "repo");
    configure({destination}, {});
    writeFile(folder / "autostart", "a file where the folder should be");
    const auto model = makeModel();
    // Two ticks fail, yet the history keeps a single warning.
    model->runScheduledWork();
    model->runScheduledWork();
    const auto warnings = model->history().logEntries(std::nullopt, LogLevel::warning, 10);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].message.starts_with("Could not set Stowlark to open at login: "));
}

// A folder destination whose mount folder exists but is marked unmounted is treated as absent:
// nothing is started against it, it is reported as not connected, and its free space is not
// measured.
TEST_F(AppModelScheduleTest, AFolderOnADiskWhoseEmptyMountFolderStaysWaitsForTheDisk) {
    PinnedLocale locale;
    const auto onDisk = folderDestination("Travel", media / "TRAVEL" / "repo");
    configure({onDisk}, {sourceSet("Documents", {onDisk.id})});
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, onDisk.id);
    const auto model = makeModel();
    // Backed up long ago: a backup, both checks and a drill are all due.
    const auto longAgo = start - std::chrono::hours(24 * 60);
    model->history().record(
        HistoryBuilder::run(onDisk.id, RunKind::backup, RunOutcome::succeeded, longAgo, longAgo));
    // The disk was unmounted, and its folder stayed, empty.
    std::filesystem::create_directories(media / "TRAVEL");
    // unmounted tells the model that this folder is an empty mount point, not a mounted disk.
    unmounted->insert(media / "TRAVEL");

    model->runScheduledWork();
    EXPECT_TRUE(model->state().activity.empty()) << "nothing starts against an absent disk";
    ASSERT_TRUE(settle(*model));
    EXPECT_THAT(logMessages(*model, "schedule"),
                ElementsAre("Backup of “Travel” postponed: " +
                            DeferralReason::destinationNotConnected("Travel").explanation()));
    // Only the seeded success: no backup, check or drill was even attempted.
    EXPECT_EQ(model->history().recentRuns(10, onDisk.id).size(), 1u);
    EXPECT_THAT(model->history().verifications(longAgo, onDisk.id), IsEmpty());
    EXPECT_THAT(model->history().drills(longAgo, onDisk.id), IsEmpty());
    // The empty folder sits on the system disk; measuring it would give that disk's space, so no
    // value is returned.
    EXPECT_EQ(model->freeBytes(onDisk), std::nullopt) << "not the system disk's space";
    // The health assessment is built on refresh, so the finding is read only after it completes.
    ASSERT_TRUE(test::refreshAndWait(*model));
    const auto& findings = model->state().assessments.at(onDisk.id).findings;
    EXPECT_TRUE(std::ranges::any_of(findings, [](const HealthFinding& finding) {
        return finding.kind == HealthFinding::Kind::destinationUnreachable &&
               finding.suggestion.starts_with("Connect the disk");
    }));

    // Mounted again, the backup is due at once (it fails here: there is no backup there).
    unmounted->clear();
    model->runScheduledWork();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->history().recentRuns(10, onDisk.id).size(), 2u);
}

// With watchesSystem set, the model watches the media folder itself and runs a tick when a disk
// folder appears or disappears, without any explicit runScheduledWork call.
TEST_F(AppModelScheduleTest, MountingAndUnmountingADiskStartsATick) {
    const auto disk = diskDestination("Travel disk", "TRAVEL");
    configure({disk}, {sourceSet("Documents", {disk.id})});
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, disk.id);
    // media must exist before the model starts so there is a folder to watch.
    std::filesystem::create_directories(media);
    auto settings = options();
    settings.watchesSystem = true;
    AppModel model(notifier, settings);
    // Backed up at the start, so while attached no backup is due and the tick only clears the
    // absent-disk note.
    model.history().record(
        HistoryBuilder::run(disk.id, RunKind::backup, RunOutcome::succeeded, start, start));
    const auto detachedLines = [&] {
        return std::ranges::count_if(logMessages(model, "schedule"), [](const std::string& line) {
            return line.ends_with("is not connected.");
        });
    };
    // Polls the Qt event loop in 20 ms steps for up to 30 seconds until the number of "is not
    // connected." lines reaches the target.
    const auto waitFor = [&](std::int64_t lines) {
        QElapsedTimer timer;
        timer.start();
        while (detachedLines() != lines && timer.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return detachedLines() == lines;
    };
    // The tick the model runs at start-up finds the disk absent and logs the first line.
    ASSERT_TRUE(waitFor(1)); // the first tick
    // Attached and not due, the note is cleared; detached again, it is written anew.
    // Any tick from now on sees the disk attached.
    QSignalSpy ticks(&model, &AppModel::scheduledWorkRan);
    std::filesystem::create_directories(media / "TRAVEL");
    // The tick that runs after the folder appears sees the disk attached and clears the note; only
    // then is the folder removed.
    ASSERT_TRUE(ticks.wait(60'000));
    std::filesystem::remove_all(media / "TRAVEL");
    // Unmounting causes another tick, and with the note cleared the absence is written a second
    // time.
    EXPECT_TRUE(waitFor(2));
}

// failedRun is a run of the destination that the error stopped at `at`, as the services
// record one: a backup, or a check or restore test that could not run.
RunRecord failedRun(const RepositoryID& repository, RunKind kind, const StowlarkError& error,
                    Date at) {
    // startedAt and finishedAt are both at, so the wait after the failure is measured from that
    // moment.
    auto run = HistoryBuilder::run(repository, kind, RunOutcome::failed, at, at);
    // The code string is what the schedule reads to tell a refusal from a failure that may pass.
    run.errorCode = std::string(error.code());
    run.errorDetail = error.plainEnglishMessage();
    return run;
}

// Refusals (host key, sign-in, password, missing repository, a lock that will not go away) make a
// destination wait an hour from the failure, while transient failures are tried again at the next
// tick; the other destination is never held back.
TEST_F(AppModelScheduleTest, ARefusalIsWaitedOutForAnHourAndAFailureThatMayPassIsNot) {
    struct Case {
        const char* what;
        RunKind kind;
        StowlarkError error;
        bool waits;
    };
    const Case cases[] = {
        {"unknown host key", RunKind::backup,
         StowlarkError::hostKeyUnverified("sftp:home:/backups", false, "detail"), true},
        {"changed host key", RunKind::backup,
         StowlarkError::hostKeyUnverified("sftp:home:/backups", true, "detail"), true},
        {"sign-in refused", RunKind::backup,
         StowlarkError::permissionDenied(std::nullopt, "detail",
                                         StowlarkError::Refuser::sftpServer),
         true},
        {"wrong password", RunKind::backup, StowlarkError::wrongPassword("repo"), true},
        {"a check refused the password", RunKind::structureCheck,
         StowlarkError::wrongPassword("repo"), true},
        {"a restore test found no repository", RunKind::restoreDrill,
         StowlarkError::repositoryNotFound("repo"), true},
        {"server out of reach", RunKind::backup, StowlarkError::networkUnreachable("repo", "x"),
         false},
        {"busy", RunKind::backup, StowlarkError::repositoryLocked({}), false},
        // A stale lock stays until someone removes it: trying again soon cannot get past it.
        {"a lock unrenewed for two hours", RunKind::backup,
         StowlarkError::repositoryLocked(LockInfo{"repo", "other-box", 7, "ann", 7200, {}}), true},
        {"a lock an ended run of this computer left", RunKind::backup,
         StowlarkError::repositoryLocked(LockInfo{"repo", "vm", 7, "ann", 60, {}, true}), true},
        {"timed out", RunKind::backup, StowlarkError::timedOut(60), false},
    };
    // Counts the lasting-failure lines for the server; the history is shared across cases, so the
    // count is compared with its value before each case.
    const auto waitTold = [&](const AppModel& model) {
        return std::ranges::count(logMessages(model, "schedule"),
                                  "Backup of “Home server” postponed: " +
                                      DeferralReason::lastingFailure().explanation());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto server = folderDestination("Home server", folder / "server");
        const auto attic = folderDestination("Attic", folder / "attic");
        configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
        for (const auto& each : {server, attic}) {
            credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
        }
        const auto model = makeModel();
        const auto failedAt = clock->now();
        for (const auto& each : {server, attic}) {
            // Both destinations last succeeded three hours before the failure, so both are due.
            const auto before = failedAt - std::chrono::hours(3);
            model->history().record(HistoryBuilder::run(each.id, RunKind::backup,
                                                        RunOutcome::succeeded, before, before));
        }
        model->history().record(failedRun(server.id, c.kind, c.error, failedAt));
        // Sets the clock to an absolute offset from the failure, ticks, notes whether the server
        // started anything, and lets it finish.
        const auto triesAfter = [&](std::chrono::minutes wait) {
            clock->set(failedAt + wait);
            model->runScheduledWork();
            const bool tried = model->state().activity.contains(server.id);
            EXPECT_TRUE(settle(*model));
            return tried;
        };

        const auto toldBefore = waitTold(*model);
        // The other destination is not held back: its backup starts at the first tick.
        clock->set(failedAt + std::chrono::minutes(1));
        model->runScheduledWork();
        EXPECT_TRUE(model->state().runningRepositories.contains(attic.id));
        EXPECT_EQ(model->state().activity.contains(server.id), !c.waits);
        ASSERT_TRUE(settle(*model));
        // A failure that may pass was already tried at the first tick; there is no wait to
        // measure.
        if (!c.waits) {
            continue;
        }
        EXPECT_FALSE(triesAfter(std::chrono::minutes(30)));
        EXPECT_FALSE(triesAfter(std::chrono::minutes(59)));
        // At exactly 60 minutes the wait is over and the server is tried again; 59 minutes still
        // holds it back.
        EXPECT_TRUE(triesAfter(std::chrono::minutes(60)));
        // Told once while it waits; the Log of earlier cases is in the same history.
        EXPECT_EQ(waitTold(*model), toldBefore + 1);
    }
}

// After a password refusal, a new password, the disk coming back, a changed location or Back up
// now each start a backup at once; a new name or a plain tick do not.
TEST_F(AppModelScheduleTest, WhatCouldMendARefusalEndsTheWaitAtOnce) {
    struct Case {
        const char* what;
        std::function<void(AppModel&, const Repository&)> change;
        bool endsTheWait;
    };
    // Edits the first configured repository, refreshes the model from the store and ticks, so the
    // edit is seen before the schedule decides.
    const auto move = [](AppModel& model, const std::function<void(Repository&)>& edit) {
        model.store().mutate([&](RepositoryConfiguration& configuration) {
            edit(configuration.repositories.front());
        });
        model.refresh();
        model.runScheduledWork();
    };
    const Case cases[] = {
        {"a password entered",
         [](AppModel& model, const Repository& repository) {
             model.replacedRepositoryPassword(repository);
         },
         true},
        {"the disk plugged back in",
         [this](AppModel& model, const Repository&) {
             // The first tick sees the disk absent and the second sees it back, so the change is a
             // reconnection.
             unmounted->insert(media / "TRAVEL");
             model.runScheduledWork();
             unmounted->clear();
             model.runScheduledWork();
         },
         true},
        {"the destination's location changed",
         [&](AppModel& model, const Repository&) {
             move(model, [&](Repository& repository) {
                 // The new location has no repository either; the point is only that a try starts.
                 repository.backend =
                     RepositoryBackend::localFolder((media / "TRAVEL" / "moved").string());
             });
         },
         true},
        {"Back up now",
         [](AppModel& model, const Repository& repository) { model.backUpNow(repository); }, true},
        {"a new name only",
         [&](AppModel& model, const Repository&) {
             move(model, [](Repository& repository) { repository.name = "Travel"; });
         },
         false},
        {"the next tick", [](AppModel& model, const Repository&) { model.runScheduledWork(); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(media / "TRAVEL");
        const auto travel = folderDestination("Travel disk", media / "TRAVEL" / "repo");
        configure({travel}, {sourceSet("Documents", {travel.id})});
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, travel.id);
        const auto model = makeModel();
        // Three hours back, so a backup is due and only the refusal holds it back.
        const auto before = clock->now() - std::chrono::hours(3);
        model->history().record(
            HistoryBuilder::run(travel.id, RunKind::backup, RunOutcome::succeeded, before, before));
        model->history().record(failedRun(travel.id, RunKind::backup,
                                          StowlarkError::wrongPassword("repo"), clock->now()));
        clock->advance(60);
        // One minute after the refusal the tick starts nothing: the wait is on.
        model->runScheduledWork();
        ASSERT_TRUE(model->state().activity.empty());
        clock->advance(60);
        c.change(*model, travel);
        // Read before settle, while a started backup is still running.
        EXPECT_EQ(model->state().runningRepositories.contains(travel.id), c.endsTheWait);
        ASSERT_TRUE(settle(*model));
        clock->advance(3600);
    }
}

// For each kind of run, a check or restore test that stopped on a wrong password is started again
// as soon as a new password is entered, and it is that same kind that starts.
TEST_F(AppModelScheduleTest, EnteringAPasswordTriesACheckOrRestoreTestThatCouldNotRunAtOnce) {
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck, RunKind::restoreDrill}) {
        SCOPED_TRACE(std::string(displayName(kind)));
        const auto server = folderDestination("Home server", folder / "server");
        configure({server}, {sourceSet("Documents", {server.id})});
        const auto model = makeModel();
        // Backed up ten minutes ago, so no backup is due; the checks before this kind passed.
        const auto now = clock->now();
        const auto recently = now - std::chrono::minutes(10);
        model->history().record(HistoryBuilder::run(server.id, RunKind::backup,
                                                    RunOutcome::succeeded, recently, recently));
        // A data check needs a passed structure check before it, and a restore test both checks,
        // so only the failed kind is left due.
        if (kind != RunKind::structureCheck) {
            model->history().record(
                HistoryBuilder::check(server.id, RunKind::structureCheck, recently));
        }
        if (kind == RunKind::restoreDrill) {
            model->history().record(HistoryBuilder::check(server.id, RunKind::dataCheck, recently));
        }
        // The failure is five minutes old, well inside the hour's wait, so only the new password
        // can end it early.
        model->history().record(failedRun(server.id, kind, StowlarkError::wrongPassword("repo"),
                                          now - std::chrono::minutes(5)));
        model->runScheduledWork();
        // The wait holds: the tick starts nothing.
        ASSERT_TRUE(model->state().activity.empty());

        clock->advance(60);
        model->replacedRepositoryPassword(server);
        const auto activity = model->state().activity.find(server.id);
        ASSERT_NE(activity, model->state().activity.end());
        // testingRestore() for a drill; checking(true) for the deep data check, checking(false)
        // for the structure check.
        EXPECT_EQ(activity->second, kind == RunKind::restoreDrill
                                        ? RepositoryActivity::testingRestore()
                                        : RepositoryActivity::checking(kind == RunKind::dataCheck));
        ASSERT_TRUE(settle(*model));
        // An hour forward so the next kind's runs are recorded at a later time than this kind's.
        clock->advance(3600);
    }
}

// A destination waiting out a locked keyring is tried as soon as a tick finds its password
// readable again, not an hour after; the other destination is never held back meanwhile.
TEST_F(AppModelScheduleTest, AnUnlockedKeyringEndsItsWaitAtTheNextTick) {
    const auto server = folderDestination("Home server", folder / "server");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
    for (const auto& each : {server, attic}) {
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
    }
    const auto failedAt = clock->now() - std::chrono::minutes(1);
    {
        HistoryStore history(support / "history.sqlite");
        for (const auto& each : {server, attic}) {
            const auto before = failedAt - std::chrono::hours(3);
            history.record(HistoryBuilder::run(each.id, RunKind::backup, RunOutcome::succeeded,
                                               before, before));
        }
        // The server's last backup stopped on a locked keyring one minute before the model starts.
        history.record(failedRun(server.id, RunKind::backup,
                                 StowlarkError::keyringUnavailable("locked"), failedAt));
    }
    // Wraps the fixture's credentials; while locked it refuses them, and it counts prompts to
    // unlock.
    const auto keyring = std::make_shared<test::LockableKeyring>(credentials);
    keyring->locked = true;
    auto settings = options();
    settings.credentials = keyring;
    const auto model = makeModel(settings);
    // Started means running now or having more runs than the two seeded (success and failure).
    const auto started = [&](const Repository& repository) {
        return model->state().activity.contains(repository.id) ||
               model->history().recentRuns(10, repository.id).size() > 2;
    };

    // Locked, the first tick probes the keyring and leaves the destination waiting; the other
    // one backs up (and meets the locked keyring itself).
    processEvents();
    ASSERT_TRUE(settle(*model));
    // The seeded success plus the attic's own failed backup against the locked keyring.
    EXPECT_EQ(model->history().recentRuns(10, attic.id).size(), 2u);
    EXPECT_FALSE(started(server));
    // Prompts from the start-up are not counted; only the ticks' probes are measured against this.
    const int promptsAtStart = keyring->prompts;
    // Five ticks a minute apart, all while the keyring stays locked.
    for (int tick = 0; tick < 5; ++tick) {
        clock->advance(60);
        model->runScheduledWork();
        processEvents();
        EXPECT_FALSE(started(server));
    }
    ASSERT_TRUE(settle(*model));
    // A probe may still be running after settle; it must end before the prompt count is compared.
    ASSERT_TRUE(waitFor([&] { return !model->isProbingKeyring(); }));
    // The ticks' looks at whether the keyring was unlocked never ask the user to unlock it.
    EXPECT_EQ(keyring->prompts, promptsAtStart);

    keyring->locked = false;
    clock->advance(60);
    model->runScheduledWork();
    EXPECT_TRUE(waitFor([&] { return started(server); }));
    // Six minutes of ticks after the failure plus the final minute puts the clock at about seven
    // minutes past it.
    EXPECT_LT(clock->now(), failedAt + std::chrono::minutes(10)) << "well within the hour";
    ASSERT_TRUE(settle(*model));
}

// A failure of unknown cause is tried again after a transient one's growing pauses, while a
// failure the user must mend waits for its mender on the other destination.
TEST_F(AppModelScheduleTest, AFailureOfUnknownCauseBacksOffAsATransientOneDoes) {
    const auto restic = folder / "restic";
    // The script answers "version" with a version line, reports a missing repository for any
    // command naming attic, and an unknown fatal error for anything else; every command exits 1.
    writeFile(restic, "#!/bin/sh\n"
                      "[ \"$1\" = version ] && echo 'restic 0.18.0 compiled with go1.22 on "
                      "linux/amd64' && exit 0\n"
                      "case \"$*\" in *attic*) echo 'Fatal: repository does not exist' >&2;;\n"
                      "*) echo 'Fatal: something nobody foresaw' >&2;; esac\nexit 1\n");
    // Owner read, write and execute, so the model can run the script.
    std::filesystem::permissions(restic, std::filesystem::perms::owner_all);
    const auto server = folderDestination("Home server", folder / "server");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
    for (const auto& each : {server, attic}) {
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
    }
    auto settings = options();
    settings.resticExecutable = restic;
    const auto model = makeModel(settings);

    // The first tick, then a tick every 30 seconds for 25 minutes.
    processEvents();
    ASSERT_TRUE(settle(*model));
    // A tick every 30 seconds up to 24:30, fine enough to catch each retry at the first tick it is
    // allowed.
    for (int second = 30; second < 25 * 60; second += 30) {
        clock->advance(30);
        model->runScheduledWork();
        ASSERT_TRUE(settle(*model));
    }
    const auto tried = [&](const Repository& repository) {
        std::vector<std::int64_t> seconds;
        for (const auto& run : model->history().recentRuns(100, repository.id)) {
            // Seconds from the fixture's start to each run's start, sorted.
            seconds.push_back(std::llround(secondsBetween(start, run.startedAt)));
        }
        std::ranges::sort(seconds);
        return seconds;
    };
    // Pauses of 30, 90, 270 and 810 seconds after the first four failures in a row.
    EXPECT_EQ(tried(server), (std::vector<std::int64_t>{0, 30, 120, 390, 1200}));
    EXPECT_EQ(tried(attic), (std::vector<std::int64_t>{0})) << "no backup there: waits";
    const auto failed = [&](const Repository& repository) {
        std::set<std::string> codes;
        for (const auto& run : model->history().recentRuns(100, repository.id)) {
            codes.insert(run.errorCode.value_or(""));
        }
        return codes;
    };
    // Every server run failed with restic_failed, the code for the unrecognised error.
    EXPECT_EQ(failed(server), std::set<std::string>{"restic_failed"});
    // The attic's single run failed with repo_not_found, a refusal, so it waited out the rest of
    // the 25 minutes.
    EXPECT_EQ(failed(attic), std::set<std::string>{"repo_not_found"});
}

// A destination without a saved password starts nothing, from the schedule or a button, and
// says it has none; its health is not told as a failure. The other destination runs.
TEST_F(AppModelScheduleTest, ADestinationWithoutASavedPasswordIsNeverStarted) {
    const auto server = folderDestination("Home server", folder / "server");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({server, attic}, {sourceSet("Documents", {server.id, attic.id})});
    // The server has no password in the keyring at all.
    credentials->deleteAllSecrets(server.id);
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, attic.id);
    const auto model = makeModel();
    // The first tick; the start may not have found the missing password yet, but the
    // destination's task finds it before anything runs.
    processEvents();
    // The attic backs up at the first tick; the server does not.
    EXPECT_TRUE(model->state().runningRepositories.contains(attic.id));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(waitFor([&] { return !model->isRefreshing(); }));

    // Five hours of hourly ticks: the attic backs up each hour, the server never starts.
    for (int hour = 0; hour < 5; ++hour) {
        clock->advance(3600);
        model->runScheduledWork();
        EXPECT_FALSE(model->state().activity.contains(server.id));
        EXPECT_TRUE(model->state().runningRepositories.contains(attic.id));
        ASSERT_TRUE(settle(*model));
    }
    // The exact sentence each button must leave as the server's last outcome.
    const auto missing = StowlarkError::passwordMissing(server.id.description());
    const auto sentence = missing.plainEnglishMessage() + " " + missing.suggestedFix();
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"Back Up Now", [&] { model->backUpNow(server); }},
        {"Check", [&] { model->startCheck(server, false); }},
        {"Deep check", [&] { model->startCheck(server, true); }},
        {"Test a restore", [&] { model->startDrill(server); }},
    };
    // Each button refuses at once: nothing becomes active and the outcome sentence names the
    // missing password.
    for (const auto& [what, press] : buttons) {
        SCOPED_TRACE(what);
        press();
        EXPECT_FALSE(model->state().activity.contains(server.id));
        EXPECT_EQ(model->state().lastOutcome.at(server.id).sentence, sentence);
    }
    EXPECT_THAT(logMessages(*model, "destinations").back(), HasSubstr(sentence));
    // Nothing was recorded as a run, so the health check sees no failure for the server.
    EXPECT_THAT(model->history().recentRuns(100, server.id), IsEmpty());

    ASSERT_TRUE(test::refreshAndWait(*model));
    // Listed as password-refused, which lets the destination's card offer to enter it.
    EXPECT_TRUE(model->state().passwordRefusedRepositories.contains(server.id))
        << "the card offers “Enter the password…”";
    const auto& assessment = model->state().assessments.at(server.id);
    // Never backed up and without a password, the server is reported but not as failed.
    EXPECT_NE(assessment.state, HealthState::failed);
    EXPECT_TRUE(std::ranges::any_of(assessment.findings, [&](const HealthFinding& finding) {
        return finding.message ==
               "“Home server” has never completed a backup. " + missing.plainEnglishMessage();
    }));

    // A password saved in the keyring is found at the next tick, and the destination goes.
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, server.id);
    // Waits for any running keyring probe to end so the next tick does a fresh one and finds the
    // saved password.
    ASSERT_TRUE(waitFor([&] { return !model->isProbingKeyring(); }));
    clock->advance(60);
    model->runScheduledWork();
    EXPECT_TRUE(waitFor([&] { return model->state().activity.contains(server.id); }));
    ASSERT_TRUE(settle(*model));
}

TEST_F(AppModelScheduleTest, AStartOnAnUnpluggedDiskStartsNothingNotifiesNothingAndSaysToConnect) {
    // restic here only writes down what it was asked to do.
    const auto asked = folder / "asked";
    const auto restic = folder / "restic";
    writeFile(restic, "#!/bin/sh\necho \"$*\" >> '" + asked.string() +
                          "'\n[ \"$1\" = version ] && echo 'restic 0.18.0 compiled with go1.22 on "
                          "linux/amd64' && exit 0\nexit 1\n");
    std::filesystem::permissions(restic, std::filesystem::perms::owner_all);
    // One disk as a disk, one as a folder on it whose empty mount folder was kept.
    const auto travel = diskDestination("Travel disk", "TRAVEL");
    const auto photos = folderDestination("Photos disk", media / "PHOTOS" / "repo");
    std::filesystem::create_directories(media / "PHOTOS");
    // The PHOTOS folder exists but is marked unmounted, so the folder destination on it is absent
    // too.
    unmounted->insert(media / "PHOTOS");
    const auto attic = folderDestination("Attic", folder / "attic");
    configure({travel, photos, attic}, {sourceSet("Documents", {travel.id, photos.id, attic.id})});
    for (const auto& each : {travel, photos, attic}) {
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
    }
    auto settings = options();
    settings.resticExecutable = restic;
    AppModel model(notifier, settings);
    // Backed up, checked and tested just now: the first tick starts nothing.
    for (const auto& each : {travel, photos, attic}) {
        model.history().record(
            HistoryBuilder::run(each.id, RunKind::backup, RunOutcome::succeeded, start, start));
        for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
            model.history().record(HistoryBuilder::check(each.id, kind, start));
        }
        model.history().record(HistoryBuilder::drill(each.id, start));
    }
    processEvents();
    ASSERT_TRUE(model.state().activity.empty());
    struct Case {
        const char* what;
        std::function<void(const Repository&)> start;
        RunKind kind;
    };
    const Case cases[] = {
        {"Back up now", [&](const Repository& r) { model.backUpNow(r); }, RunKind::backup},
        {"Check this vault", [&](const Repository& r) { model.startCheck(r, false); },
         RunKind::structureCheck},
        {"Deep check", [&](const Repository& r) { model.startCheck(r, true); }, RunKind::dataCheck},
        {"Test a restore", [&](const Repository& r) { model.startDrill(r); },
         RunKind::restoreDrill},
    };
    for (const auto& c : cases) {
        // Each kind of manual start is tried on both absent destinations, the clock moving a
        // minute each time.
        for (const auto& absent : {travel, photos}) {
            SCOPED_TRACE(std::string(c.what) + " on " + absent.name);
            clock->advance(60);
            c.start(absent);
            EXPECT_TRUE(model.state().activity.empty());
            EXPECT_TRUE(model.state().runningRepositories.empty());
            const auto sentence =
                "“" + absent.name + "” is not connected. Connect the disk and try again.";
            // The outcome is notRun, stamped with the current clock time, and its sentence asks to
            // connect the disk.
            EXPECT_EQ(model.state().lastOutcome.at(absent.id),
                      (ActivityOutcome{sentence, RunVerdict::notRun, clock->now()}));
            // The destinations log names the kind of run, the destination and the same sentence.
            EXPECT_EQ(logMessages(model, "destinations").back(), std::string(displayName(c.kind)) +
                                                                     " of “" + absent.name +
                                                                     "” not started: " + sentence);
        }
    }
    processEvents();
    // No notification is sent for any of these refusals.
    EXPECT_THAT(notifier->storage(), IsEmpty());
    for (const auto& absent : {travel, photos}) {
        // Only the seeded success: a refused start records no run.
        EXPECT_EQ(model.history().recentRuns(10, absent.id).size(), 1u);
    }

    // Backing up everything starts what is there and says the same of what is not.
    model.backUpNow(std::nullopt);
    EXPECT_EQ(model.state().runningRepositories, std::unordered_set{attic.id});
    ASSERT_TRUE(settle(model));
    // The absent disk gained no run; the attic gained one.
    EXPECT_EQ(model.history().recentRuns(10, travel.id).size(), 1u);
    EXPECT_EQ(model.history().recentRuns(10, attic.id).size(), 2u);
    // restic was asked about the folder that is there, and about nothing else.
    const auto lines = readFile(asked);
    EXPECT_NE(lines.find("attic"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("TRAVEL"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("PHOTOS"), std::string::npos) << lines;
}

} // namespace
} // namespace stowlark::test
