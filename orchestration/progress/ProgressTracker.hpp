#pragma once

#include "core/system/Atomic.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Date.hpp"
#include "engine/output/ResticStatus.hpp"
#include "orchestration/progress/OperationProgress.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace stowlark {

/// ProgressTracker folds restic's status messages of one run into OperationProgress values,
/// with a smoothed throughput and an estimate of the time left. update may be called on the
/// thread that reads restic's output while current is read from another.
class ProgressTracker {
public:
    /// smoothingFactor is the weight of the newest rate in the smoothed throughput.
    static constexpr double smoothingFactor = 0.2;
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
    struct State {
        double smoothedThroughput = 0;
        std::optional<Date> lastSampleAt;
        std::int64_t lastBytes = 0;
        OperationProgress latest;
    };

    std::shared_ptr<const ClockProviding> clock_;
    Date startedAt_;
    mutable Atomic<State> state_;
};

} // namespace stowlark
