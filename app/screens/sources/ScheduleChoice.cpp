/*
 * Maps each ScheduleChoice to its raw identity string, its picker title and the BackupSchedule it
 * writes, and maps a schedule back to a choice by its kind alone. The choices array fixes both the
 * order allCases returns and the order fromRawValue searches in.
 */
#include "app/screens/sources/ScheduleChoice.hpp"

#include <array>

namespace stowlark {

namespace {
// A new enumerator must be added here as well, or allCases and fromRawValue leave it out.
constexpr std::array<ScheduleChoice, 4> choices{ScheduleChoice::hourly, ScheduleChoice::daily,
                                                ScheduleChoice::onConnect, ScheduleChoice::manual};
} // namespace

std::string_view rawValue(ScheduleChoice choice) {
    switch (choice) {
    case ScheduleChoice::hourly:
        return "hourly";
    case ScheduleChoice::daily:
        return "daily";
    case ScheduleChoice::onConnect:
        return "onConnect";
    case ScheduleChoice::manual:
        return "manual";
    }
    // Reached only for a value outside the enumerators; an empty view is returned.
    return {};
}

QString title(ScheduleChoice choice) {
    switch (choice) {
    case ScheduleChoice::hourly:
        return QStringLiteral("Every hour");
    case ScheduleChoice::daily:
        return QStringLiteral("Every day");
    case ScheduleChoice::onConnect:
        return QStringLiteral("When the disk is plugged in");
    case ScheduleChoice::manual:
        return QStringLiteral("Only when I ask");
    }
    return {};
}

BackupSchedule schedule(ScheduleChoice choice) {
    switch (choice) {
    case ScheduleChoice::hourly:
        return BackupSchedule::hourly();
    case ScheduleChoice::daily:
        return BackupSchedule::daily(22, 0);
    case ScheduleChoice::onConnect:
        return BackupSchedule::onDestinationConnect();
    case ScheduleChoice::manual:
        return BackupSchedule::manual();
    }
    // A value outside the enumerators writes a manual schedule.
    return BackupSchedule::manual();
}

ScheduleChoice scheduleChoice(const BackupSchedule& schedule) {
    if (schedule.is<BackupSchedule::Hourly>()) {
        return ScheduleChoice::hourly;
    }
    if (schedule.is<BackupSchedule::Daily>()) {
        return ScheduleChoice::daily;
    }
    if (schedule.is<BackupSchedule::OnDestinationConnect>()) {
        return ScheduleChoice::onConnect;
    }
    // A schedule of any other kind is also shown as manual.
    return ScheduleChoice::manual;
}

// Matching is exact and case-sensitive: "onconnect" gives nullopt.
template <> std::optional<ScheduleChoice> fromRawValue<ScheduleChoice>(std::string_view text) {
    for (const auto choice : choices) {
        if (rawValue(choice) == text) {
            return choice;
        }
    }
    return std::nullopt;
}

// The span views the namespace-scope array, so it stays valid for the whole program.
template <> std::span<const ScheduleChoice> allCases<ScheduleChoice>() {
    return choices;
}

} // namespace stowlark
