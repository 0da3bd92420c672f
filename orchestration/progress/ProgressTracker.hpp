#pragma once

#include "core/system/Atomic.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Date.hpp"
#include "engine/output/ResticStatus.hpp"
#include "orchestration/progress/OperationProgress.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace stowlark {

/// ProgressTracker folds restic's status messages of one run into OperationProgress values,
/// with the throughput over the last few seconds and an estimate of the time left. update may
/// be called on the thread that reads restic's output while current is read from another.
class ProgressTracker {
public:
    /// throughputWindow is the time in seconds the throughput is measured over: long enough
    /// to even out the steps in which restic's byte count grows, short enough to follow a
    /// change of speed.
    static constexpr double throughputWindow = 5.0;
    /// minimumSecondsForThroughput is how much time the status messages must span before
    /// they give a rate: a few lines a few milliseconds apart measure nothing.
    static constexpr double minimumSecondsForThroughput = 0.5;
    /// minimumFractionForETA is the share of the work done before an estimate is given.
    static constexpr double minimumFractionForETA = 0.02;
    /// minimumSecondsForETA is how long the run goes before an estimate is given.
    static constexpr double minimumSecondsForETA = 5.0;

    /// ProgressTracker starts timing the run now, by the given clock.
    explicit ProgressTracker(std::shared_ptr<const ClockProviding> clock);
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;

    /// update folds one status message in and answers the new value.
    OperationProgress update(const ResticStatus& status);
    /// current is the latest value; all zero before the first update.
    OperationProgress current() const;

private:
    /// Sample is the byte count one status message gave, and when it came.
    struct Sample {
        Date at;
        std::int64_t bytes = 0;
    };
    struct State {
        double throughput = 0;
        /// samples are the messages of the last throughputWindow seconds, oldest first, and
        /// before them the newest older one, so that the rate spans the whole window.
        std::deque<Sample> samples;
        OperationProgress latest;
    };

    /// foldIntoThroughput adds a sample and measures the rate over the window; the state's
    /// lock is held.
    static void foldIntoThroughput(State& state, Sample sample);

    std::shared_ptr<const ClockProviding> clock_;
    Date startedAt_;
    mutable Atomic<State> state_;
};

} // namespace stowlark
