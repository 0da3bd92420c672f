#pragma once

#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace stowlark::test {

/// PeakResident samples this process's resident memory every few milliseconds from its
/// construction until growthMiB is asked.
class PeakResident {
public:
    PeakResident()
        : baseline_(residentMiB()), sampler_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const double now = residentMiB();
                  double seen = peak_.load();
                  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}

    /// growthMiB stops the sampling and answers the highest reading above the first one.
    double growthMiB() {
        sampler_.request_stop();
        if (sampler_.joinable()) {
            sampler_.join();
        }
        return std::max(0.0, peak_.load() - baseline_);
    }

private:
    double baseline_;
    std::atomic<double> peak_{0};
    std::jthread sampler_;
};

} // namespace stowlark::test
