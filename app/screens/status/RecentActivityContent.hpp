#pragma once

#include "app/screens/kit/VerdictMark.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "core/system/Date.hpp"

#include <QString>
#include <optional>
#include <vector>

namespace stowlark {

class Calendar;

/// RecentActivityGroup is one day of the dashboard's recent activity: its heading and its runs
/// in the order they were met.
struct RecentActivityGroup {
    QString title;
    std::vector<RunRecord> runs;

    bool operator==(const RecentActivityGroup&) const = default;
};

/// RecentActivityRow is one run as its row shows it and a screen reader reads it.
struct RecentActivityRow {
    /// mark is the run's verdict: passed, failed, or neither (stopped, could not run).
    VerdictMark mark;
    /// destination is the destination's name, absent when it is not worth showing.
    std::optional<QString> destination;
    /// sentence is the run's sentence without its date.
    QString sentence;
    /// when is the time since the run finished.
    QString when;
    /// accessibleLabel is the destination's name, ". " and the dated sentence, or that
    /// sentence alone.
    QString accessibleLabel;

    bool operator==(const RecentActivityRow&) const = default;
};

/// recentActivityShown is how many of the newest runs the dashboard lists.
inline constexpr std::size_t recentActivityShown = 8;

/// groupRunsByDay keeps the first eight runs, newest first as the model gives them, and groups
/// them by the local day each finished on, days in the order first met.
std::vector<RecentActivityGroup> groupRunsByDay(const std::vector<RunRecord>& recentActivity,
                                                const Calendar& calendar, Date now);

/// dayTitle is "Today", "Yesterday" or the abbreviated date of the local day that holds `day`.
QString dayTitle(Date day, const Calendar& calendar, Date now);

/// destinationName is the name of the run's destination when two or more destinations exist
/// and the run's is still one of them.
std::optional<QString> destinationName(const RunRecord& run,
                                       const std::vector<Repository>& repositories);

/// recentActivityRow is the row of one run, its time told from now.
RecentActivityRow recentActivityRow(const RunRecord& run,
                                    const std::vector<Repository>& repositories, Date now);

} // namespace stowlark
