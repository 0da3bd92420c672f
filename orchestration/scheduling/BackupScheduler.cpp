#include "orchestration/scheduling/BackupScheduler.hpp"

#include "core/model/Overloaded.hpp"

namespace stowlark {

namespace {

constexpr double interval = 3600;

// intervalObjection: due an hour after the last success, at once without one, and at once
// when the last success lies ahead (the clock went back).
std::optional<DeferralReason> intervalObjection(std::optional<Date> lastSuccess, Date now) {
    if (!lastSuccess || *lastSuccess > now) {
        return std::nullopt;
    }
    const Date next = addingSeconds(*lastSuccess, interval);
    if (now < next) {
        return DeferralReason::scheduleNotDue(next);
    }
    return std::nullopt;
}

// dailyObjection: due once today's time has come, unless today's backup has been made. A
// missed day does not run before today's time. Today's time is formed from today's date, so
// days of 23 or 25 hours keep the wall-clock time.
std::optional<DeferralReason> dailyObjection(const BackupSchedule::Daily& daily,
                                             std::optional<Date> lastSuccess, Date now,
                                             const Calendar& calendar) {
    const auto today = calendar.dateBySetting(daily.hour, daily.minute, now);
    if (!today) {
        // No such time of day (a stored hour or minute out of range): backing up hourly keeps
        // the source set protected without starting a new backup on every check.
        return intervalObjection(lastSuccess, now);
    }
    if (now < *today) {
        return DeferralReason::scheduleNotDue(*today);
    }
    if (!lastSuccess || *lastSuccess < *today || now < *lastSuccess) {
        return std::nullopt;
    }
    return DeferralReason::scheduleNotDue(calendar.nextDate(daily.hour, daily.minute, now));
}

} // namespace

BackupScheduler::BackupScheduler(std::shared_ptr<ClockProviding> clock,
                                 std::shared_ptr<PowerStateProviding> power,
                                 std::shared_ptr<NetworkStateProviding> network, Calendar calendar)
    : clock_(std::move(clock)), power_(std::move(power)), network_(std::move(network)),
      calendar_(std::move(calendar)) {}

RunDecision BackupScheduler::decide(const Request& request) const {
    // A disk that is not attached cannot be written to, whoever asks.
    if (request.destination && !request.destination->isConnected) {
        return RunDecision::postponed(
            DeferralReason::destinationNotConnected(request.destination->name));
    }
    if (request.isManualRequest) {
        return RunDecision::run();
    }
    if (request.isPaused) {
        return RunDecision::postponed(DeferralReason::paused());
    }
    const Date now = clock_->now();
    if (auto objection = scheduleObjection(request, now)) {
        return RunDecision::postponed(std::move(*objection));
    }
    // Only a backup that is due waits out a failure, so that the wait is told only when it
    // holds one back.
    if (request.heldUntil && now < *request.heldUntil) {
        return RunDecision::postponed(request.heldBacksOff     ? DeferralReason::failureBackOff()
                                      : request.heldForKeyring ? DeferralReason::keyringUnreadable()
                                                               : DeferralReason::lastingFailure());
    }
    const auto& quietHours = request.conditions.quietHours;
    if (quietHours && quietHours->contains(now, calendar_)) {
        return RunDecision::postponed(DeferralReason::quietHours(*quietHours));
    }
    if (auto objection = powerObjection(request.conditions)) {
        return RunDecision::postponed(std::move(*objection));
    }
    if (request.destinationIsNetworked) {
        if (auto objection = networkObjection(request.conditions)) {
            return RunDecision::postponed(std::move(*objection));
        }
    }
    return RunDecision::run();
}

std::optional<DeferralReason> BackupScheduler::scheduleObjection(const Request& request,
                                                                 Date now) const {
    return std::visit(Overloaded{
                          [](const BackupSchedule::Manual&) -> std::optional<DeferralReason> {
                              return DeferralReason::manualScheduleOnly();
                          },
                          [&](const BackupSchedule::Hourly&) {
                              return intervalObjection(request.lastSuccess, now);
                          },
                          [&](const BackupSchedule::OnDestinationConnect&) {
                              return intervalObjection(request.lastSuccess, now);
                          },
                          [&](const BackupSchedule::Daily& daily) {
                              return dailyObjection(daily, request.lastSuccess, now, calendar_);
                          },
                      },
                      request.schedule.value());
}

std::optional<DeferralReason>
BackupScheduler::powerObjection(const RunConditions& conditions) const {
    if (power_->isPluggedIn()) {
        return std::nullopt;
    }
    const auto fraction = power_->batteryFraction();
    if (fraction && *fraction < conditions.minimumBatteryFraction) {
        return DeferralReason::lowBattery(*fraction, conditions.minimumBatteryFraction);
    }
    return std::nullopt;
}

std::optional<DeferralReason>
BackupScheduler::networkObjection(const RunConditions& conditions) const {
    if (!network_->isReachable()) {
        return DeferralReason::networkUnreachable();
    }
    if (network_->isExpensive() && !conditions.allowsExpensiveNetworks) {
        return DeferralReason::expensiveNetwork();
    }
    if (network_->isConstrained() && !conditions.allowsConstrainedNetworks) {
        return DeferralReason::constrainedNetwork();
    }
    return std::nullopt;
}

std::optional<Date> BackupScheduler::nextRun(const BackupSchedule& schedule,
                                             std::optional<Date> lastSuccess) const {
    const Date now = clock_->now();
    return std::visit(
        Overloaded{
            [](const BackupSchedule::Manual&) -> std::optional<Date> { return std::nullopt; },
            [&](const BackupSchedule::Daily& daily) {
                return calendar_.nextDate(daily.hour, daily.minute, now);
            },
            [&](const auto&) -> std::optional<Date> {
                return addingSeconds(lastSuccess.value_or(now), interval);
            },
        },
        schedule.value());
}

} // namespace stowlark
