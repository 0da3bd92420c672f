#pragma once

#include "core/model/BackupSchedule.hpp"
#include "core/model/RawValue.hpp"

#include <QString>
#include <optional>
#include <span>
#include <string_view>

namespace stowlark {

/// ScheduleChoice is one of the four schedules the sources screen offers; its raw value is
/// its identity.
enum class ScheduleChoice { hourly, daily, onConnect, manual };

/// rawValue is the choice's identity, such as "onConnect".
std::string_view rawValue(ScheduleChoice choice);
/// title is the choice as the picker shows it.
QString title(ScheduleChoice choice);
/// schedule is what choosing it writes; "Every day" is always 22:00.
BackupSchedule schedule(ScheduleChoice choice);
/// scheduleChoice is the choice a schedule is shown as; a daily one at any time is daily.
ScheduleChoice scheduleChoice(const BackupSchedule& schedule);

template <> std::optional<ScheduleChoice> fromRawValue<ScheduleChoice>(std::string_view text);
template <> std::span<const ScheduleChoice> allCases<ScheduleChoice>();

} // namespace stowlark
