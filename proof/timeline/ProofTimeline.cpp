/*
 * Builds a window of the last dayCount calendar days, oldest first, and files backup runs, passed
 * checks and drills into the day on which each finished; records outside the window are dropped.
 * Builder keeps each day's start in days_ and the next day's start in ends_ at the same index, and
 * dayOf uses the two to find a record's day by binary search. build feeds the records through the
 * builder, then take moves the days into the timeline. summary, currentStreak and peakBytesAdded
 * only read the finished days.
 */
#include "proof/timeline/ProofTimeline.hpp"

#include <algorithm>

namespace stowlark {

namespace {

using Day = ProofTimeline::Day;
using DayBackup = ProofTimeline::DayBackup;

// A day keeps the greater of its backup state and this run's, by DayBackup's own order. bytesAdded
// is the largest single run of the day, not a sum.
void addBackup(Day& day, RunOutcome outcome, std::int64_t bytesAdded) {
    switch (outcome) {
    case RunOutcome::succeeded:
    case RunOutcome::succeededWithOmissions: {
        const auto dayBackup =
            outcome == RunOutcome::succeeded ? DayBackup::succeeded : DayBackup::withOmissions;
        day.backup = std::max(day.backup, dayBackup);
        day.hadSuccessfulBackup = true;
        day.bytesAdded = std::max(day.bytesAdded, bytesAdded);
        break;
    }
    // A failure marks the day failed whatever came before, but hadSuccessfulBackup stays set, so
    // summary can count one day both as backed up and as failed.
    case RunOutcome::failed:
        day.backup = DayBackup::failed;
        break;
    case RunOutcome::canceled:
    case RunOutcome::interrupted:
        break;
    }
}

// For example, counted(1, "day", "days") gives "1 day", and a count of 0 or 3 takes the plural.
std::string counted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

bool ProofTimeline::Day::didSomething() const {
    return backup != DayBackup::none || wasVerified || hadDrill;
}

ProofTimeline::Builder::Builder(std::int64_t dayCount, const Calendar& calendar, Date now) {
    // With no days, summary reports "Nothing recorded yet." and the streak and peak are 0.
    if (dayCount <= 0) {
        return;
    }
    const Date today = calendar.startOfDay(now);
    // A Date spans fewer than 600 years; older offsets could give no day anyway.
    const auto oldest = std::min<std::int64_t>(dayCount - 1, 600 * 366);
    // Counting the offset down appends days oldest first. For example, dayCount 7 gives offsets 6
    // to 0, with today last.
    for (auto offset = oldest; offset >= 0; --offset) {
        const auto date = calendar.addingDays(-offset, today);
        if (!date) {
            continue;
        }
        // Moving back from a day whose midnight a clock change skipped keeps that day's
        // later start time; the day's own start is where its records are looked for.
        const Date start = calendar.startOfDay(*date);
        // A start no later than the previous one is skipped, so days_ stays strictly ascending,
        // which the upper_bound in dayOf needs.
        if (!days_.empty() && !(days_.back().date < start)) {
            continue;
        }
        days_.push_back(Day{.date = start});
        const auto next = calendar.addingDays(1, start);
        // When the next day cannot be reached, the day runs to the latest Date.
        ends_.push_back(next ? calendar.startOfDay(*next) : Date::max());
    }
}

// dayOf is the day whose date is the start of the moment's day, if the window has it: the day
// that begins at or before the moment and whose next day begins after it. This is the
// calendar's start of the moment's day without asking the calendar each time.
ProofTimeline::Day* ProofTimeline::Builder::dayOf(Date moment) {
    // Finds the first day that starts after the moment; the day before it is the only candidate.
    // For example, with days starting Monday and Tuesday at 00:00, a moment on Tuesday at 09:00
    // gives index 1, and it is kept only if it falls before Wednesday's start in ends_[1].
    const auto after = std::upper_bound(days_.begin(), days_.end(), moment,
                                        [](Date d, const Day& day) { return d < day.date; });
    if (after == days_.begin()) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(after - days_.begin()) - 1;
    return moment < ends_[index] ? &days_[index] : nullptr;
}

void ProofTimeline::Builder::addRun(RunKind kind, RunOutcome outcome, Date finishedAt,
                                    std::int64_t bytesAdded) {
    // Only backup runs count; other run kinds are ignored.
    if (kind != RunKind::backup) {
        return;
    }
    if (auto* day = dayOf(finishedAt)) {
        addBackup(*day, outcome, bytesAdded);
    }
}

void ProofTimeline::Builder::addCheck(bool passed, Date finishedAt) {
    // A check that failed is not counted.
    if (!passed) {
        return;
    }
    if (auto* day = dayOf(finishedAt)) {
        day->wasVerified = true;
        ++day->checks;
    }
}

void ProofTimeline::Builder::addDrill(RunVerdict verdict, Date finishedAt) {
    if (auto* day = dayOf(finishedAt)) {
        day->hadDrill = true;
        ++day->drills;
        if (verdict == RunVerdict::failed) {
            day->drillFailed = true;
            ++day->drillsFailed;
        } else if (verdict == RunVerdict::inconclusive) {
            ++day->drillsInconclusive;
        }
    }
}

// Because take is rvalue-qualified, it is called on a builder that is no longer used; ends_ is not
// carried into the timeline.
ProofTimeline ProofTimeline::Builder::take() && {
    return ProofTimeline(std::move(days_));
}

ProofTimeline ProofTimeline::build(const std::vector<RunRecord>& runs,
                                   const std::vector<VerificationRecord>& verifications,
                                   const std::vector<DrillRecord>& drills, std::int64_t dayCount,
                                   const Calendar& calendar, Date now) {
    Builder builder(dayCount, calendar, now);
    for (const auto& run : runs) {
        builder.addRun(run.kind, run.outcome, run.finishedAt, run.bytesAdded);
    }
    for (const auto& check : verifications) {
        builder.addCheck(check.passed, check.finishedAt);
    }
    for (const auto& drill : drills) {
        builder.addDrill(verdictOf(drill), drill.finishedAt);
    }
    return std::move(builder).take();
}

std::string ProofTimeline::summary() const {
    if (days_.empty()) {
        return "Nothing recorded yet.";
    }
    const auto dayCount = static_cast<std::int64_t>(days_.size());
    std::int64_t successful = 0;
    std::int64_t failed = 0;
    std::int64_t checks = 0;
    std::int64_t drills = 0;
    std::int64_t drillsFailed = 0;
    std::int64_t drillsInconclusive = 0;
    for (const auto& day : days_) {
        successful += day.hadSuccessfulBackup ? 1 : 0;
        failed += day.backup == DayBackup::failed ? 1 : 0;
        checks += day.checks;
        drills += day.drills;
        drillsFailed += day.drillsFailed;
        drillsInconclusive += day.drillsInconclusive;
    }
    if (successful == 0 && failed == 0 && checks == 0 && drills == 0) {
        return "No backups in the last " + std::to_string(dayCount) + " days.";
    }
    auto text = "Backed up on " + std::to_string(successful) + " of the last " +
                std::to_string(dayCount) + " days";
    if (failed != 0) {
        text += ", failed on " + counted(failed, "day", "days");
    }
    if (checks > 0) {
        text += ", checked " + counted(checks, "time", "times");
    }
    if (drills > 0) {
        text += ", " + counted(drills, "restore drill", "restore drills");
        // One that compared nothing neither passed nor failed, and is told apart.
        std::vector<std::string> apart;
        if (drillsFailed > 0) {
            apart.push_back(std::to_string(drillsFailed) + " did not pass");
        }
        if (drillsInconclusive > 0) {
            apart.push_back(std::to_string(drillsInconclusive) + " inconclusive");
        }
        if (!apart.empty()) {
            // There are at most two parts, so front and back give, for example, "(2 did not pass,
            // 1 inconclusive)".
            text += " (" + apart.front() + (apart.size() > 1 ? ", " + apart.back() : "") + ")";
        }
    }
    return text + ".";
}

std::int64_t ProofTimeline::currentStreak() const {
    auto newest = days_.rbegin();
    // The newest day is skipped only when no backup ran on it, so a day without a backup yet does
    // not break the streak. For example, the days yes, yes, none give 2.
    if (newest != days_.rend() && newest->backup == DayBackup::none) {
        ++newest;
    }
    const auto streak =
        std::find_if(newest, days_.rend(), [](const Day& day) { return !day.hadSuccessfulBackup; });
    return streak - newest;
}

std::int64_t ProofTimeline::peakBytesAdded() const {
    const auto peak = std::max_element(days_.begin(), days_.end(), [](const Day& a, const Day& b) {
        return a.bytesAdded < b.bytesAdded;
    });
    // An empty window gives 0; on equal sizes, max_element keeps the first.
    return peak != days_.end() ? peak->bytesAdded : 0;
}

} // namespace stowlark
