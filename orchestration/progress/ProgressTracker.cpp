#include "orchestration/progress/ProgressTracker.hpp"

#include "core/text/Redactor.hpp"

#include <cmath>

namespace stowlark {

namespace {

// Status messages closer together than this move the sample point but give no rate: restic
// prints several a second and their byte counts jump in pack-sized steps.
constexpr double samplingInterval = 0.05;

// clampedFraction keeps a fraction within 0 and 1; one that is not a number counts as 0.
double clampedFraction(double fraction) {
    if (std::isnan(fraction) || fraction < 0) {
        return 0;
    }
    return fraction > 1 ? 1 : fraction;
}

// estimate is the time left in seconds: from the bytes still to go at the smoothed rate, or
// else by extending the time so far at the same pace. Only a finite time above 0 is an
// estimate; anything else would read as "0 minutes" or worse.
std::optional<double> estimate(const OperationProgress& progress, double elapsed) {
    const double fraction = progress.fractionComplete;
    if (!(elapsed >= ProgressTracker::minimumSecondsForETA) ||
        fraction < ProgressTracker::minimumFractionForETA || fraction >= 1) {
        return std::nullopt;
    }
    double seconds = 0;
    if (progress.bytesDone < progress.totalBytes && progress.throughput > 0) {
        // In floating point: the difference of two 64-bit counts may not fit one.
        seconds =
            (static_cast<double>(progress.totalBytes) - static_cast<double>(progress.bytesDone)) /
            progress.throughput;
    } else if (fraction > 0) {
        seconds = (1 - fraction) * elapsed / fraction;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

ProgressTracker::ProgressTracker(std::shared_ptr<const ClockProviding> clock)
    : clock_(std::move(clock)), startedAt_(clock_->now()) {}

OperationProgress ProgressTracker::update(const ResticStatus& status) {
    const Date now = clock_->now();
    const std::int64_t bytes = status.completedBytes().value_or(0);
    const std::int64_t total = status.totalBytes.value_or(0);
    return state_.withLock([&](State& state) {
        if (state.lastSampleAt) {
            const double interval = secondsBetween(*state.lastSampleAt, now);
            if (interval > samplingInterval && bytes >= state.lastBytes) {
                const double rate =
                    (static_cast<double>(bytes) - static_cast<double>(state.lastBytes)) / interval;
                state.smoothedThroughput =
                    state.smoothedThroughput == 0
                        ? rate
                        : smoothingFactor * rate + (1 - smoothingFactor) * state.smoothedThroughput;
            }
        }
        state.lastSampleAt = now;
        state.lastBytes = bytes;

        double fraction = 0;
        if (status.percentDone) {
            fraction = *status.percentDone;
        } else if (total > 0) {
            fraction = static_cast<double>(bytes) / static_cast<double>(total);
        }

        OperationProgress progress;
        progress.fractionComplete = clampedFraction(fraction);
        progress.filesDone = status.completedFiles().value_or(0);
        progress.totalFiles = status.totalFiles.value_or(0);
        progress.bytesDone = bytes;
        progress.totalBytes = total;
        progress.throughput = state.smoothedThroughput;
        if (status.currentFiles && !status.currentFiles->empty()) {
            progress.currentItem = Redactor::elideForDisplay(status.currentFiles->front());
        }
        progress.errorCount = status.errorCount.value_or(0);
        progress.estimatedTimeRemaining = estimate(progress, secondsBetween(startedAt_, now));
        state.latest = progress;
        return progress;
    });
}

OperationProgress ProgressTracker::current() const {
    return state_.withLock([](const State& state) { return state.latest; });
}

} // namespace stowlark
