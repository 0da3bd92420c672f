/*
 * Turns a snapshot of the application model into everything the tray shows, and carries chosen
 * menu commands back to the model. TrayInputs::read copies the few facts needed from the model.
 * TrayContent::make turns them into the icon symbol, the texts and a menu of plain TrayEntry
 * values without touching any widget. performTrayCommand acts on the model for a chosen command.
 * One now serves both the menu's last-backup line and the spoken status, so the two always agree.
 */
#include "app/shell/tray/TrayContent.hpp"

#include "app/model/AppModel.hpp"
#include "app/shell/tray/TrayIcon.hpp"
#include "core/system/Calendar.hpp"
#include "core/text/RelativeTime.hpp"
#include "orchestration/backup/BackupEngine.hpp"

#include <algorithm>
#include <chrono>

namespace stowlark {
namespace {

TrayEntry entry(TrayEntry::Kind kind, std::string title, TrayCommand command = TrayCommand::none) {
    TrayEntry made;
    made.kind = kind;
    made.title = std::move(title);
    made.command = command;
    // The status lines cannot be chosen.
    made.enabled = kind == TrayEntry::Kind::command || kind == TrayEntry::Kind::submenu;
    return made;
}

TrayEntry text(std::string title) {
    return entry(TrayEntry::Kind::text, std::move(title));
}

TrayEntry separator() {
    return entry(TrayEntry::Kind::separator, {});
}

TrayEntry command(std::string title, TrayCommand command) {
    return entry(TrayEntry::Kind::command, std::move(title), command);
}

// menuLineLength is the most characters the menu's status line shows: a menu is as wide as
// its widest line, and a whole finding made it wider than a screen.
constexpr std::size_t menuLineLength = 48;

// shortLine is the headline as the menu's first line: whole when it is short, else cut after
// its last whole word that fits, with an ellipsis. The window and the tooltip tell it whole.
std::string shortLine(const std::string& headline) {
    std::size_t characters = 0;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t at = 0; at < headline.size(); ++at) {
        // UTF-8 continuation bytes do not start a character.
        if ((static_cast<unsigned char>(headline[at]) & 0xC0) == 0x80) {
            continue;
        }
        if (headline[at] == ' ') {
            lastSpace = at;
        }
        // This is reached at the start of the 49th character. The cut falls at the last space
        // seen, which may be this very character, or at this character when there is no space.
        // Example: 60 ASCII characters with spaces at bytes 20 and 40 give the first 40 bytes plus
        // an ellipsis, while a headline of exactly 48 characters ends the loop and is returned
        // whole.
        if (characters == menuLineLength) {
            auto cut = headline.substr(0, lastSpace == std::string::npos ? at : lastSpace);
            // A clause's mark before the ellipsis would only dangle.
            for (const std::string_view mark : {" —", ",", ";", ":"}) {
                if (cut.ends_with(mark)) {
                    cut.resize(cut.size() - mark.size());
                }
            }
            return cut + "…";
        }
        ++characters;
    }
    return headline;
}

std::vector<TrayEntry> makeMenu(const TrayInputs& inputs, Date now) {
    // Status lines are made by text(), so they are always disabled entries.
    std::vector<TrayEntry> menu{text(shortLine(inputs.statusHeadline))};
    // Until the history is read, the last backup is not known.
    if (inputs.overallState) {
        menu.push_back(text(lastBackupLine(inputs.lastBackupDate, now)));
    }
    menu.push_back(separator());
    // Exactly one of Back up, Stopping… or Stop shows: once every running backup is being stopped,
    // the disabled Stopping… line replaces Stop so it is not offered twice.
    if (!inputs.isBackingUp) {
        menu.push_back(command("Back up now", TrayCommand::backUpNow));
    } else if (inputs.isStopping) {
        menu.push_back(text("Stopping…"));
    } else {
        menu.push_back(command("Stop backing up", TrayCommand::stopBackup));
    }
    // When not paused, pausing is a submenu of two durations; while paused, only Resume shows.
    if (inputs.isPaused) {
        menu.push_back(command("Resume backups", TrayCommand::resume));
    } else {
        auto pause = entry(TrayEntry::Kind::submenu, "Pause backups");
        pause.submenu = {command("For one hour", TrayCommand::pauseAnHour),
                         command("Until tomorrow", TrayCommand::pauseUntilTomorrow)};
        menu.push_back(std::move(pause));
    }
    menu.push_back(separator());
    menu.push_back(command("Open Stowlark", TrayCommand::openApp));
    menu.push_back(separator());
    menu.push_back(command("Quit Stowlark", TrayCommand::quit));
    return menu;
}

} // namespace

TrayInputs TrayInputs::read(const AppModel& model) {
    const auto& state = model.state();
    // all_of holds for an empty range, so isStopping alone would be true with nothing running; the
    // result below is therefore guarded by the non-empty check. A running repository with no
    // activity entry counts as not stopping.
    const bool isStopping =
        std::ranges::all_of(state.runningRepositories, [&](const RepositoryID& id) {
            const auto activity = state.activity.find(id);
            return activity != state.activity.end() && activity->second.isStoppingBackup();
        });
    // overallState stays empty until the history is read, which makes make() use the
    // reading-history label and the plain shield.
    return TrayInputs{.overallState =
                          state.historyRead ? std::optional(model.overallState()) : std::nullopt,
                      .statusHeadline = model.statusHeadline(),
                      .lastBackupDate = model.lastBackupDate(),
                      .isPaused = model.isPaused(),
                      .isBackingUp = !state.runningRepositories.empty(),
                      .isStopping = !state.runningRepositories.empty() && isStopping};
}

TrayContent TrayContent::make(const TrayInputs& inputs, Date now) {
    const auto& state = inputs.overallState;
    // One label feeds the icon description, tooltip and accessible name, each with its own prefix:
    // for label L and headline H, the tooltip is "Stowlark — L. H".
    const std::string label = state ? std::string(displayName(*state)) : "Reading history";
    // The spoken status adds the last-backup line only when the health is known, just as the menu
    // leaves that line out until then.
    return TrayContent{.symbol = std::string(trayIconSymbol(state)),
                       .label = label,
                       .iconDescription = "Stowlark: " + label,
                       .toolTip = state ? "Stowlark — " + label + ". " + inputs.statusHeadline
                                        : "Stowlark — " + inputs.statusHeadline,
                       .accessibleName = "Stowlark, " + label,
                       .accessibleValue = inputs.statusHeadline,
                       .spokenStatus = state ? inputs.statusHeadline + " " +
                                                   lastBackupLine(inputs.lastBackupDate, now) + "."
                                             : inputs.statusHeadline,
                       .menu = makeMenu(inputs, now)};
}

std::string lastBackupLine(const std::optional<Date>& lastBackupDate, Date now) {
    if (!lastBackupDate) {
        return "No backup yet";
    }
    return "Last backup " + RelativeTime::spelledAgo(*lastBackupDate, now);
}

Date pauseUntilTomorrowMoment(Date now, const Calendar& calendar) {
    // Either calendar step can return nothing, and both must succeed for the 08:00 moment;
    // otherwise the pause lasts exactly 86,400 seconds from now.
    if (const auto tomorrow = calendar.addingDays(1, now)) {
        if (const auto moment = calendar.dateBySetting(8, 0, *tomorrow)) {
            return *moment;
        }
    }
    return now + std::chrono::seconds(86'400);
}

void performTrayCommand(TrayCommand command, AppModel& model, Date now, const Calendar& calendar) {
    switch (command) {
    case TrayCommand::backUpNow:
        model.backUpNow(std::nullopt);
        break;
    case TrayCommand::stopBackup:
        // Every destination, running or not: stopping one without a backup does nothing, and
        // the model's state changes as each stopped backup ends.
        for (const auto& repository : model.state().repositories) {
            model.stopBackup(repository.id);
        }
        break;
    case TrayCommand::pauseAnHour:
        // An hour is 3,600 seconds from now, and each change to the pause is followed by a model
        // refresh.
        model.setPausedUntil(now + std::chrono::seconds(3'600));
        model.refresh();
        break;
    case TrayCommand::pauseUntilTomorrow:
        model.setPausedUntil(pauseUntilTomorrowMoment(now, calendar));
        model.refresh();
        break;
    case TrayCommand::resume:
        model.setPausedUntil(std::nullopt);
        model.refresh();
        break;
    case TrayCommand::none:
    case TrayCommand::openApp:
    case TrayCommand::quit:
        break;
    }
}

} // namespace stowlark
