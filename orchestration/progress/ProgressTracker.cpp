#include "orchestration/progress/ProgressTracker.hpp"

#include "core/text/Redactor.hpp"

#include <cmath>

namespace stowlark {

namespace {

// clampedFraction keeps a fraction within 0 and 1; one that is not a number counts as 0.
double clampedFraction(double fraction) {
    if (std::isnan(fraction) || fraction < 0) {
        return 0;
    }
    return fraction > 1 ? 1 : fraction;
}

// estimate is the time left in seconds: from the bytes still to go at the current rate, or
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
        foldIntoThroughput(state, Sample{now, bytes});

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
        progress.throughput = state.throughput;
        if (status.currentFiles && !status.currentFiles->empty()) {
            progress.currentItem = Redactor::elideForDisplay(status.currentFiles->front());
        }
        progress.errorCount = status.errorCount.value_or(0);
        progress.estimatedTimeRemaining = estimate(progress, secondsBetween(startedAt_, now));
        state.latest = progress;
        return progress;
    });
}

void ProgressTracker::foldIntoThroughput(State& state, Sample sample) {
    auto& samples = state.samples;
    if (!samples.empty() &&
        (sample.bytes < samples.back().bytes || sample.at < samples.back().at)) {
        // The count or the clock went back: the earlier samples measure nothing any more. The
        // rate shown stays until the new ones span enough time.
        samples.clear();
    }
    samples.push_back(sample);
    // restic 0.17 and later print about 60 lines a second, 0.14 about one: the rate is taken
    // over a span of time, never between neighbouring lines, whose counts grow in steps.
    while (samples.size() > 1 && secondsBetween(samples[1].at, sample.at) >= throughputWindow) {
        samples.pop_front();
    }
    const double span = secondsBetween(samples.front().at, sample.at);
    if (span >= minimumSecondsForThroughput) {
        state.throughput =
            (static_cast<double>(sample.bytes) - static_cast<double>(samples.front().bytes)) / span;
    }
}

OperationProgress ProgressTracker::current() const {
    return state_.withLock([](const State& state) { return state.latest; });
}

} // namespace stowlark
