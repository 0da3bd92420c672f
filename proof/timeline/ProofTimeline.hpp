#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/system/Calendar.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace stowlark {

/// ProofTimeline is one entry per calendar day over a window that ends today, oldest first:
/// how the day's backups went, the most one of them added, and the checks and drills of the
/// day. A plain value; it never fails.
class ProofTimeline {
public:
    /// DayBackup is the worst backup outcome of a day, from best to worst.
    enum class DayBackup { none, succeeded, withOmissions, failed };

    /// Day is one calendar day of the timeline.
    struct Day {
        /// date is the start of the day in the calendar the timeline was built with; it is
        /// also the day's identity.
        Date date;
        DayBackup backup = DayBackup::none;
        /// bytesAdded is the most one successful backup of the day added, not a sum.
        std::int64_t bytesAdded = 0;
        /// wasVerified: a repository check of the day passed.
        bool wasVerified = false;
        /// hadDrill: a restore drill finished that day, whatever its verdict; drillFailed: one
        /// failed.
        bool hadDrill = false;
        bool drillFailed = false;
        /// hadSuccessfulBackup: a backup of the day succeeded, with or without omissions.
        bool hadSuccessfulBackup = false;
        /// checks counts the passed checks; drills all drills; drillsFailed those that failed
        /// and drillsInconclusive those that compared nothing, which neither passed nor failed.
        std::int64_t checks = 0;
        std::int64_t drills = 0;
        std::int64_t drillsFailed = 0;
        std::int64_t drillsInconclusive = 0;

        const Date& id() const { return date; }
        /// didSomething: the day has a backup outcome, a passed check or a drill.
        bool didSomething() const;

        bool operator==(const Day&) const = default;
    };

    ProofTimeline() = default;
    explicit ProofTimeline(std::vector<Day> days) : days_(std::move(days)) {}

    /// build lays the records (of any age, in any order) over the dayCount days that end
    /// with today, each record on the day its finish falls on; records outside the window,
    /// failed checks and runs that are not backups are left out. No days for a dayCount
    /// below 1.
    static ProofTimeline build(const std::vector<RunRecord>& runs,
                               const std::vector<VerificationRecord>& verifications,
                               const std::vector<DrillRecord>& drills, std::int64_t dayCount,
                               const Calendar& calendar, Date now);

    /// Builder lays records over the window one at a time, as build does with whole lists:
    /// each on the day its finish falls on, those outside the window, failed checks and runs
    /// that are not backups left out. A copy goes on from the days laid so far, so the window's
    /// days are worked out once for many timelines.
    class Builder {
    public:
        Builder(std::int64_t dayCount, const Calendar& calendar, Date now);

        void addRun(RunKind kind, RunOutcome outcome, Date finishedAt, std::int64_t bytesAdded);
        void addCheck(bool passed, Date finishedAt);
        void addDrill(RunVerdict verdict, Date finishedAt);

        ProofTimeline take() &&;

    private:
        Day* dayOf(Date moment);

        std::vector<Day> days_;
        /// ends_ holds, for each day, the start of the calendar day after it.
        std::vector<Date> ends_;
    };

    const std::vector<Day>& days() const { return days_; }

    /// summary sums the window up in one sentence, such as "Backed up on 28 of the last 30
    /// days, failed on 2 days, checked 5 times, 2 restore drills (1 did not pass)."
    std::string summary() const;

    /// currentStreak counts the days with a successful backup back from the newest; a newest
    /// day without any backup outcome yet is passed over.
    std::int64_t currentStreak() const;

    /// peakBytesAdded is the largest bytesAdded of any day; 0 without days.
    std::int64_t peakBytesAdded() const;

    bool operator==(const ProofTimeline&) const = default;

private:
    std::vector<Day> days_;
};

} // namespace stowlark
