/*
 * Prepares the dashboard's recent activity: groups runs by calendar day under a title such as
 * "Today", and builds each run's row with its mark, optional destination name, sentence, compact
 * time and spoken label. groupRunsByDay keeps at most recentActivityShown runs in their given
 * order and names each group with dayTitle. recentActivityRow describes one run, naming its
 * destination only through destinationName.
 */
#include "app/screens/status/RecentActivityContent.hpp"

#include "app/screens/kit/ShownRun.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/system/Calendar.hpp"
#include "core/text/RelativeTime.hpp"
#include "setup/documents/DocumentDates.hpp"
#include "setup/documents/ProofReport.hpp"

#include <algorithm>

namespace stowlark {

std::vector<RecentActivityGroup> groupRunsByDay(const std::vector<RunRecord>& recentActivity,
                                                const Calendar& calendar, Date now) {
    // Only the first recentActivityShown records are grouped; any after them are left out.
    const std::size_t kept = std::min(recentActivity.size(), recentActivityShown);
    std::vector<Date> days;
    std::vector<std::vector<RunRecord>> runsOfDay;
    for (std::size_t index = 0; index < kept; ++index) {
        const RunRecord& run = recentActivity[index];
        const Date day = calendar.startOfDay(run.finishedAt);
        // A linear search of the days seen so far: groups follow the order of each day's first
        // run, and a day's runs keep their order even when other days come between them.
        const auto found = std::find(days.begin(), days.end(), day);
        if (found == days.end()) {
            days.push_back(day);
            runsOfDay.push_back({run});
        } else {
            runsOfDay[static_cast<std::size_t>(found - days.begin())].push_back(run);
        }
    }
    std::vector<RecentActivityGroup> groups;
    for (std::size_t index = 0; index < days.size(); ++index) {
        groups.push_back({dayTitle(days[index], calendar, now), std::move(runsOfDay[index])});
    }
    return groups;
}

// Both dates are moved to the start of their day, so any two times on the same day compare equal.
QString dayTitle(Date day, const Calendar& calendar, Date now) {
    const Date start = calendar.startOfDay(day);
    const Date today = calendar.startOfDay(now);
    if (start == today) {
        return QStringLiteral("Today");
    }
    const auto yesterday = calendar.addingDays(-1, today);
    // addingDays may give nothing, and then the day falls through to its medium date.
    if (yesterday && start == calendar.startOfDay(*yesterday)) {
        return QStringLiteral("Yesterday");
    }
    return QString::fromStdString(formatMediumDate(start));
}

std::optional<QString> destinationName(const RunRecord& run,
                                       const std::vector<Repository>& repositories) {
    // With no destination or only one, a name would tell nothing; a run whose repositoryID matches
    // no configured destination also gets none.
    if (repositories.size() < 2) {
        return std::nullopt;
    }
    for (const Repository& repository : repositories) {
        // The run keeps its destination as text, so it is compared with the identifier's
        // description.
        if (repository.id.description() == run.repositoryID) {
            return QString::fromStdString(repository.name);
        }
    }
    return std::nullopt;
}

RecentActivityRow recentActivityRow(const RunRecord& recorded,
                                    const std::vector<Repository>& repositories, Date now) {
    // Every field below is built from the run as shownRun gives it, not the record as stored.
    const RunRecord run = shownRun(recorded);
    RecentActivityRow row;
    // The marks share the healthy and failed colours, whatever the destination's health; a run
    // that was stopped or could not run found no problem and is marked apart.
    row.mark = verdictMark(verdictOf(run), QStringLiteral("checkmark.circle.fill"),
                           QStringLiteral("xmark.circle.fill"));
    row.destination = destinationName(run, repositories);
    // The row shows the undated sentence beside its compact time; the spoken label, which has no
    // separate time, uses the dated sentence instead.
    row.sentence = QString::fromStdString(ProofReport::undatedSentence(run));
    row.when = QString::fromStdString(RelativeTime::compactAgo(run.finishedAt, now));
    const QString dated = QString::fromStdString(ProofReport::sentence(run));
    // The destination's name, when there is one, is read first, for example "Offsite. " followed
    // by the dated sentence.
    row.accessibleLabel = row.destination ? *row.destination + QStringLiteral(". ") + dated : dated;
    return row;
}

} // namespace stowlark
