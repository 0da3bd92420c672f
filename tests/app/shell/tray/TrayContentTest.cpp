/*
 * Checks TrayContent::make, which turns a TrayInputs snapshot and the current time into the tray
 * symbol, label, tooltip, accessibility texts and menu entries. It also checks the helpers
 * lastBackupLine and pauseUntilTomorrowMoment. Menus are compared as Line values holding kind,
 * title, command and enabled, and submenus are checked separately. The TrayModelTest cases build a
 * model through ModelFixture, read TrayInputs from it and run performTrayCommand, covering the
 * path from model state to menu and from a command back to the pause state.
 */
#include "app/shell/tray/TrayContent.hpp"

#include "core/system/Calendar.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// A fixed instant keeps the last-backup texts and pause moments reproducible.
const Date now = dateFromUnixSeconds(1'800'000'000); // 2027-01-15 08:00 UTC

/// Line is one menu entry as the tests compare it.
struct Line {
    TrayEntry::Kind kind;
    std::string title;
    TrayCommand command;
    bool enabled;
    bool operator==(const Line&) const = default;
};

// Drops each entry's submenu, so list comparisons ignore it.
std::vector<Line> lines(const std::vector<TrayEntry>& entries) {
    std::vector<Line> result;
    for (const auto& entry : entries) {
        result.push_back({entry.kind, entry.title, entry.command, entry.enabled});
    }
    return result;
}

using Kind = TrayEntry::Kind;
// A separator has an empty title and no command, and is disabled.
const Line separatorLine{Kind::separator, "", TrayCommand::none, false};

TEST(TrayContentTest, IconAndTextsFollowTheOverallState) {
    struct Case {
        HealthState state;
        std::string symbol;
        std::string label;
    };
    // Each state picks its own symbol and label. The label goes into the icon description, tooltip
    // and accessible name, while the accessible value is the headline alone.
    const Case cases[] = {
        {HealthState::healthy, "checkmark.shield", "Healthy"},
        {HealthState::attention, "exclamationmark.shield", "Attention"},
        {HealthState::atRisk, "exclamationmark.triangle", "At risk"},
        {HealthState::failed, "xmark.shield", "Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TrayInputs inputs;
        inputs.overallState = c.state;
        inputs.statusHeadline = "Backups are current.";
        const auto content = TrayContent::make(inputs, now);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.label, c.label);
        EXPECT_EQ(content.iconDescription, "Stowlark: " + c.label);
        EXPECT_EQ(content.toolTip, "Stowlark — " + c.label + ". Backups are current.");
        EXPECT_EQ(content.accessibleName, "Stowlark, " + c.label);
        EXPECT_EQ(content.accessibleValue, "Backups are current.");
        // With no last-backup date in the inputs, the spoken status appends "No backup yet." to
        // the headline.
        EXPECT_EQ(content.spokenStatus, "Backups are current. No backup yet.");
    }
}

// Before the history is read the health and the last backup are not known: the tray says it is
// reading, with a plain shield, and tells no last backup rather than "No backup yet".
TEST(TrayContentTest, UntilTheHistoryIsReadNoHealthAndNoLastBackupIsTold) {
    // Every field is named so the unknown state and date are explicit. Omitted fields, such as
    // isStopping, keep their defaults.
    const auto content = TrayContent::make({.overallState = std::nullopt,
                                            .statusHeadline = "Reading the backup history…",
                                            .lastBackupDate = std::nullopt,
                                            .isPaused = false,
                                            .isBackingUp = false},
                                           now);
    EXPECT_EQ(content.symbol, "shield.lefthalf.filled");
    EXPECT_EQ(content.label, "Reading history");
    // With no state, the tooltip carries no label and the spoken status leaves out the last
    // backup.
    EXPECT_EQ(content.toolTip, "Stowlark — Reading the backup history…");
    EXPECT_EQ(content.accessibleName, "Stowlark, Reading history");
    EXPECT_EQ(content.spokenStatus, "Reading the backup history…");
    const auto menu = lines(content.menu);
    ASSERT_GE(menu.size(), 2U);
    // The first menu line is the headline as disabled text, followed by a separator.
    EXPECT_EQ(menu[0], (Line{Kind::text, "Reading the backup history…", TrayCommand::none, false}));
    EXPECT_EQ(menu[1], separatorLine);
}

// The menu is as wide as its widest line: its first line is short, the tooltip and the window
// tell the whole sentence.
TEST(TrayContentTest, MenusFirstLineIsShortAndTheTooltipWhole) {
    const struct {
        const char* label;
        std::string headline;
        std::string line;
    } cases[] = {
        {"short", "Everything is up to date.", "Everything is up to date."},
        {"exactly 48 characters", std::string(47, 'a') + ".", std::string(47, 'a') + "."},
        {"a finding, cut after a whole word",
         "“Studio Disk” has not backed up successfully for 3 days. Open the Log to see why.",
         "“Studio Disk” has not backed up successfully for…"},
        {"cut before a dash",
         "The last restore test of “Disk” could not compare anything — none of the files it chose "
         "still exist on this computer.",
         "The last restore test of “Disk” could not…"},
        {"one long word", std::string(60, 'x'), std::string(48, 'x') + "…"},
    };
    // A headline of 48 characters, 47 letters plus a full stop, stays whole. A longer one is cut
    // at a word boundary and ends in an ellipsis. A single 60-character word has no boundary, so
    // it is cut after 48 characters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TrayInputs inputs;
        inputs.overallState = HealthState::failed;
        inputs.statusHeadline = c.headline;
        const auto content = TrayContent::make(inputs, now);
        EXPECT_EQ(content.menu.front().title, c.line);
        // The tooltip always carries the whole headline, whatever the menu's first line shows.
        EXPECT_EQ(content.toolTip, "Stowlark — Failed. " + c.headline);
        // Told whole as the menu opens, which the menu's keys would skip.
        EXPECT_EQ(content.spokenStatus, c.headline + " No backup yet.");
    }
}

TEST(TrayContentTest, MenuOffersStopWhileBackingUpAndResumeWhilePaused) {
    struct Case {
        const char* name;
        bool isBackingUp;
        bool isStopping;
        bool isPaused;
        Line backup;
        Line pause;
    };
    const Line backUp{Kind::command, "Back up now", TrayCommand::backUpNow, true};
    const Line stop{Kind::command, "Stop backing up", TrayCommand::stopBackup, true};
    // Pause is a submenu with no command of its own; its choices are the submenu's entries.
    const Line pause{Kind::submenu, "Pause backups", TrayCommand::none, true};
    const Line resume{Kind::command, "Resume backups", TrayCommand::resume, true};
    // Once every backup is being stopped, the line says so and offers nothing to choose.
    const Line stopping{Kind::text, "Stopping…", TrayCommand::none, false};
    // Backing up chooses between "Back up now" and stop, and stopping replaces stop with disabled
    // text. Paused swaps the pause submenu for a resume command, independently of backing up.
    const Case cases[] = {
        {"idle", false, false, false, backUp, pause},
        {"running", true, false, false, stop, pause},
        {"stopping", true, true, false, stopping, pause},
        {"paused", false, false, true, backUp, resume},
        {"running while paused", true, false, true, stop, resume},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = TrayContent::make({.overallState = HealthState::healthy,
                                                .statusHeadline = "Headline.",
                                                .lastBackupDate = std::nullopt,
                                                .isPaused = c.isPaused,
                                                .isBackingUp = c.isBackingUp,
                                                .isStopping = c.isStopping},
                                               now);
        // The layout is fixed: headline, last backup, separator, backup line, pause line,
        // separator, open, separator, quit. The pause line is therefore always at index 4.
        const std::vector<Line> expected{
            {Kind::text, "Headline.", TrayCommand::none, false},
            {Kind::text, "No backup yet", TrayCommand::none, false},
            separatorLine,
            c.backup,
            c.pause,
            separatorLine,
            {Kind::command, "Open Stowlark", TrayCommand::openApp, true},
            separatorLine,
            {Kind::command, "Quit Stowlark", TrayCommand::quit, true},
        };
        EXPECT_EQ(lines(content.menu), expected);
        const auto& pauseEntry = content.menu[4];
        if (c.isPaused) {
            // Resume carries no submenu.
            EXPECT_TRUE(pauseEntry.submenu.empty());
        } else {
            EXPECT_EQ(
                lines(pauseEntry.submenu),
                (std::vector<Line>{
                    {Kind::command, "For one hour", TrayCommand::pauseAnHour, true},
                    {Kind::command, "Until tomorrow", TrayCommand::pauseUntilTomorrow, true}}));
        }
    }
}

TEST(TrayContentTest, LastBackupLineTellsHowLongAgo) {
    EXPECT_EQ(lastBackupLine(std::nullopt, now), "No backup yet");
    // Thirty seconds ago counts as just now, and two hours ago is given in whole hours.
    EXPECT_EQ(lastBackupLine(now - seconds(30), now), "Last backup just now");
    EXPECT_EQ(lastBackupLine(now - hours(2), now), "Last backup 2 hours ago");
}

TEST(TrayContentTest, PauseUntilTomorrowEndsAtEightInTheMorningOfTheNextDay) {
    struct Case {
        const char* name;
        const char* zone;
        std::int64_t now;
        std::int64_t expected;
    };
    const Case cases[] = {
        // 2027-01-15 08:00 UTC → 2027-01-16 08:00 UTC.
        {"next day", "UTC", 1'800'000'000, 1'800'086'400},
        // 2026-12-31 23:59 UTC → 2027-01-01 08:00 UTC: the day carries into a new year.
        {"new year", "UTC", 1'798'761'540, 1'798'790'400},
        // 2027-03-27 12:00 in Berlin (CET) → 2027-03-28 08:00 CEST, a 23-hour day away.
        {"clock change", "Europe/Berlin", 1'806'145'200, 1'806'213'600},
        // 00:30 local is still the same calendar day, so the pause ends in 31.5 hours.
        {"just after midnight", "Europe/Berlin", 1'800'055'800, 1'800'169'200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected moment is 08:00 local time on the next calendar day, so its distance from
        // now varies with the zone's offset and clock changes.
        EXPECT_EQ(pauseUntilTomorrowMoment(dateFromUnixSeconds(c.now), Calendar(c.zone)),
                  dateFromUnixSeconds(c.expected));
    }
}

class TrayModelTest : public test::ModelFixture {};

TEST_F(TrayModelTest, WithoutDestinationsTheTrayAsksForOne) {
    auto model = makeModel();
    // TrayInputs::read takes the snapshot from the model, and make formats it against the fixture
    // clock's time.
    const auto content = TrayContent::make(TrayInputs::read(*model), clock->now());
    // With no destination, the overall state shows the attention symbol from the first test's
    // mapping.
    EXPECT_EQ(content.symbol, "exclamationmark.shield");
    EXPECT_EQ(content.toolTip, "Stowlark — Attention. No destination set up yet.");
    ASSERT_GE(content.menu.size(), 4U);
    EXPECT_EQ(content.menu[0].title, "No destination set up yet.");
    EXPECT_EQ(content.menu[1].title, "No backup yet");
    // Index 3 is the backup line, after the headline, the last-backup line and a separator.
    EXPECT_EQ(content.menu[3].title, "Back up now");
}

TEST_F(TrayModelTest, PauseCommandsSetAndClearThePause) {
    const auto destination = folderDestination("Shelf", folder / "shelf");
    configure({destination}, {sourceSet("Documents", {destination.id})});
    auto model = makeModel();
    // Under this calendar, the test expects the pause-until-tomorrow end to fall 24 hours after
    // the fixture clock's time.
    const Calendar utc("UTC");

    performTrayCommand(TrayCommand::pauseAnHour, *model, clock->now(), utc);
    EXPECT_EQ(model->state().pausedUntil, clock->now() + hours(1));
    auto inputs = TrayInputs::read(*model);
    EXPECT_TRUE(inputs.isPaused);
    EXPECT_EQ(inputs.statusHeadline, "Backups are paused — they resume in 1 hour.");
    // While paused, menu index 4 becomes the resume command.
    EXPECT_EQ(TrayContent::make(inputs, clock->now()).menu[4].title, "Resume backups");

    // A second pause command replaces the first end time rather than adding to it.
    performTrayCommand(TrayCommand::pauseUntilTomorrow, *model, clock->now(), utc);
    EXPECT_EQ(model->state().pausedUntil, clock->now() + hours(24));

    // Resume clears pausedUntil entirely, so isPaused reads false.
    performTrayCommand(TrayCommand::resume, *model, clock->now(), utc);
    EXPECT_FALSE(model->state().pausedUntil);
    EXPECT_FALSE(TrayInputs::read(*model).isPaused);
}

TEST_F(TrayModelTest, StopWithNothingRunningChangesNothing) {
    const auto destination = folderDestination("Shelf", folder / "shelf");
    configure({destination}, {sourceSet("Documents", {destination.id})});
    auto model = makeModel();
    const auto before = TrayInputs::read(*model);
    // Stopping with no activity leaves the headline as it was and adds no activity.
    performTrayCommand(TrayCommand::stopBackup, *model, clock->now(), Calendar("UTC"));
    const auto after = TrayInputs::read(*model);
    EXPECT_FALSE(after.isBackingUp);
    EXPECT_EQ(after.statusHeadline, before.statusHeadline);
    EXPECT_TRUE(model->state().activity.empty());
}

} // namespace
} // namespace stowlark
