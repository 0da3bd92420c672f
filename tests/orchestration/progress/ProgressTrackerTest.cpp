#include "orchestration/progress/ProgressTracker.hpp"

#include "engine/output/ResticMessage.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {
namespace {

const Date start = dateFromUnixSeconds(1'765'000'000);

ResticStatus backupStatus(std::int64_t bytesDone, std::int64_t totalBytes,
                          std::optional<double> percentDone = std::nullopt) {
    ResticStatus status;
    status.bytesDone = bytesDone;
    status.totalBytes = totalBytes;
    status.percentDone = percentDone;
    return status;
}

// A present estimate is a time left that people can be told: finite and above zero.
void expectSensibleEstimate(const OperationProgress& progress) {
    if (const auto& seconds = progress.estimatedTimeRemaining) {
        EXPECT_TRUE(std::isfinite(*seconds)) << *seconds;
        EXPECT_GT(*seconds, 0);
        EXPECT_FALSE(ProgressFormatter::timeRemaining(seconds).empty());
    }
}

class ProgressTrackerTest : public ::testing::Test {
protected:
    // at moves the clock to the given seconds after the tracker was made.
    void at(double seconds) {
        clock->set(start + std::chrono::duration_cast<Date::duration>(
                               std::chrono::duration<double>(seconds)));
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(start);
    ProgressTracker tracker{clock};
};

TEST_F(ProgressTrackerTest, StartsAtZero) {
    EXPECT_EQ(tracker.current(), OperationProgress{});
}

TEST_F(ProgressTrackerTest, ThroughputIsTheRateOverTheLastFewSeconds) {
    struct Step {
        double at;
        std::int64_t bytes;
        double throughput;
    };
    const std::vector<Step> steps = {
        {1, 5'000'000, 0},            // the first line gives no rate
        {1.01, 6'000'000, 0},         // nor one a moment later: too short a time
        {2, 15'000'000, 10'000'000},  // 10 MB in the second since the first line
        {3, 35'000'000, 15'000'000},  // 30 MB in two seconds
        {6, 45'000'000, 8'000'000},   // 40 MB in five seconds
        {8, 55'000'000, 4'000'000},   // the window starts at the line of 3 s: 20 MB in five
        {9, 50'000'000, 4'000'000},   // a count going back starts over, keeping the rate
        {9.2, 52'000'000, 4'000'000}, // until the new lines span enough time
        {10, 58'000'000, 8'000'000},  // 8 MB in one second
        {8.5, 60'000'000, 8'000'000}, // a clock set back starts over too
        {9.5, 63'000'000, 3'000'000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        at(step.at);
        const auto progress = tracker.update(backupStatus(step.bytes, 100'000'000));
        EXPECT_NEAR(progress.throughput, step.throughput, 1e-3);
        EXPECT_EQ(tracker.current(), progress);
    }
}

// A run of status lines as restic prints them: phases of a steady speed, lines at a steady
// pace (none during a pause), the byte count growing in whole blobs.
struct Phase {
    double seconds;
    double linesPerSecond;
    double bytesPerSecond;
};

// Expected is the throughput every line from a time on must show, within 5 %.
struct Expected {
    double from;
    double throughput;
};

TEST(ProgressTrackerLinesTest, ThroughputFollowsTheSpeedWithEveryPaceOfLines) {
    constexpr double megabytes = 1'000'000;
    constexpr double window = ProgressTracker::throughputWindow;
    struct Case {
        std::string name;
        std::vector<Phase> phases;
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases = {
        {"60 lines a second (restic 0.17 and later)",
         {{30, 60, 40 * megabytes}},
         {{1, 40 * megabytes}}},
        {"one line a second (restic 0.14)", {{30, 1, 3 * megabytes}}, {{1, 3 * megabytes}}},
        {"a speed change, 60 lines a second",
         {{20, 60, 40 * megabytes}, {20, 60, 10 * megabytes}},
         {{1, 40 * megabytes}, {20, -1}, {20 + window + 0.1, 10 * megabytes}}},
        {"a speed change, one line a second",
         {{20, 1, 5 * megabytes}, {20, 1, 20 * megabytes}},
         {{1, 5 * megabytes}, {20, -1}, {20 + window + 1, 20 * megabytes}}},
        // restic still prints while nothing moves: the rate falls to nothing within the window.
        {"a stall",
         {{10, 60, 40 * megabytes}, {10, 60, 0}, {10, 60, 40 * megabytes}},
         {{1, 40 * megabytes},
          {10, -1},
          {10 + window, 0},
          {20, -1},
          {20 + window + 0.1, 40 * megabytes}}},
        // No line for 15 seconds while the work went on: the first line after it measures
        // across the gap, and the window is soon all new lines.
        {"a pause in the lines",
         {{10, 60, 40 * megabytes}, {15, 0, 40 * megabytes}, {10, 60, 40 * megabytes}},
         {{1, 40 * megabytes}}},
    };
    const Date start = dateFromUnixSeconds(1'765'000'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<TestClock>(start);
        ProgressTracker tracker(clock);
        double phaseStart = 0;
        double bytesAtPhaseStart = 0;
        int lines = 0;
        for (const auto& phase : c.phases) {
            const int count = static_cast<int>(phase.seconds * phase.linesPerSecond);
            for (int line = 0; line < count; ++line) {
                const double elapsed = line / phase.linesPerSecond;
                const double seconds = phaseStart + elapsed;
                // restic counts a file's bytes as its blobs are done, about 1 MB each.
                const auto bytes = static_cast<std::int64_t>(
                    std::floor((bytesAtPhaseStart + elapsed * phase.bytesPerSecond) / megabytes) *
                    megabytes);
                clock->set(start + std::chrono::duration_cast<Date::duration>(
                                       std::chrono::duration<double>(seconds)));
                const double throughput =
                    tracker.update(backupStatus(bytes, 2'000'000'000)).throughput;
                ++lines;
                const auto rule =
                    std::find_if(c.expected.rbegin(), c.expected.rend(),
                                 [&](const Expected& e) { return e.from <= seconds; });
                if (rule == c.expected.rend() || rule->throughput < 0) {
                    continue; // before the first rate, or while the window catches up
                }
                SCOPED_TRACE(seconds);
                EXPECT_NEAR(throughput, rule->throughput, 0.05 * rule->throughput + 1);
            }
            phaseStart += phase.seconds;
            bytesAtPhaseStart += phase.seconds * phase.bytesPerSecond;
        }
        EXPECT_GT(lines, 0);
    }
}

TEST_F(ProgressTrackerTest, FractionComesFromResticOrFromTheBytes) {
    struct Case {
        std::string name;
        ResticStatus status;
        double fraction;
    };
    const std::vector<Case> cases = {
        {"beyond complete", backupStatus(0, 0, 1.2), 1},
        {"below zero", backupStatus(0, 0, -0.5), 0},
        {"not a number", backupStatus(0, 0, std::nan("")), 0},
        {"from the bytes", backupStatus(250, 1000), 0.25},
        {"no total yet", backupStatus(250, 0), 0},
        {"bytes beyond the total", backupStatus(1500, 1000), 1},
        {"negative bytes", backupStatus(-5, 1000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(tracker.update(c.status).fractionComplete, c.fraction);
    }
}

TEST_F(ProgressTrackerTest, ARestoreReportsRestoredFilesAndBytesAsDone) {
    ResticStatus status;
    status.filesRestored = 12;
    status.bytesRestored = 4096;
    status.totalFiles = 40;
    status.totalBytes = 16384;
    const auto progress = tracker.update(status);
    EXPECT_EQ(progress.filesDone, 12);
    EXPECT_EQ(progress.bytesDone, 4096);
    EXPECT_EQ(progress.totalFiles, 40);
    EXPECT_EQ(progress.totalBytes, 16384);
    EXPECT_DOUBLE_EQ(progress.fractionComplete, 0.25);
}

TEST_F(ProgressTrackerTest, CurrentItemIsTheFirstFileShortened) {
    ResticStatus status;
    status.currentFiles = std::vector<std::string>{"/Users/ada/Pictures/2024/summer/beach.jpg",
                                                   "/Users/ada/notes.txt"};
    EXPECT_EQ(tracker.update(status).currentItem, "…/summer/beach.jpg");
    status.currentFiles = std::vector<std::string>{"/notes.txt"};
    EXPECT_EQ(tracker.update(status).currentItem, "/notes.txt");
    status.currentFiles = std::vector<std::string>{};
    EXPECT_EQ(tracker.update(status).currentItem, std::nullopt);
    status.currentFiles.reset();
    EXPECT_EQ(tracker.update(status).currentItem, std::nullopt);
}

TEST_F(ProgressTrackerTest, EstimatesWaitForFiveSecondsAndTwoPercent) {
    struct Case {
        std::string name;
        std::vector<std::pair<double, ResticStatus>> updates;
        std::optional<double> estimate;
    };
    const std::vector<Case> cases = {
        {"4.9 seconds in", {{4.9, backupStatus(0, 0, 0.5)}}, std::nullopt},
        {"by the pace so far", {{10, backupStatus(0, 0, 0.5)}}, 10},
        {"by the smoothed rate", {{1, backupStatus(0, 1000)}, {7, backupStatus(600, 1000)}}, 4},
        {"under two percent", {{10, backupStatus(0, 0, 0.019)}}, std::nullopt},
        {"at two percent", {{10, backupStatus(0, 0, 0.02)}}, 490},
        {"complete", {{10, backupStatus(1000, 1000)}}, std::nullopt},
        {"nothing known", {{10, ResticStatus{}}}, std::nullopt},
        // A clock set back before the start gives no estimate rather than a negative one.
        {"clock set back", {{-60, backupStatus(0, 0, 0.5)}}, std::nullopt},
        // The bytes left are taken in floating point: their difference overflows 64 bits.
        {"counts at the ends of the range",
         {{1, backupStatus(std::numeric_limits<std::int64_t>::min() + 1,
                           std::numeric_limits<std::int64_t>::max(), 0.5)},
          {11, backupStatus(-1'000'000, std::numeric_limits<std::int64_t>::max(), 0.5)}},
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseClock = std::make_shared<TestClock>(start);
        ProgressTracker caseTracker(caseClock);
        OperationProgress progress;
        for (const auto& [seconds, status] : c.updates) {
            caseClock->set(start + std::chrono::duration_cast<Date::duration>(
                                       std::chrono::duration<double>(seconds)));
            progress = caseTracker.update(status);
        }
        ASSERT_EQ(progress.estimatedTimeRemaining.has_value(), c.estimate.has_value());
        if (c.estimate) {
            EXPECT_NEAR(*progress.estimatedTimeRemaining, *c.estimate, 1e-6);
        }
        expectSensibleEstimate(progress);
    }
}

TEST_F(ProgressTrackerTest, ErrorCountIsResticsOrZero) {
    ResticStatus status;
    EXPECT_EQ(tracker.update(status).errorCount, 0);
    status.errorCount = 3;
    EXPECT_EQ(tracker.update(status).errorCount, 3);
}

// backup-progress.stdout is restic 0.14's JSON output of a real backup of 51 files (73 MB)
// with uploads limited to 3000 KiB/s and one status line a second (RESTIC_PROGRESS_FPS=1).
// Its status lines carry no error_count, and seconds_remaining only now and then; the clock
// follows their seconds_elapsed.
TEST_F(ProgressTrackerTest, FollowsTheStatusLinesOfARealBackup) {
    const auto messages = test::decodeMessages(
        test::readFile(test::fixturePath("restic-0.14/backup-progress.stdout")));
    std::vector<OperationProgress> values;
    for (const auto& message : messages) {
        if (const auto* status = message.get_if<ResticStatus>()) {
            EXPECT_FALSE(status->errorCount.has_value());
            at(static_cast<double>(status->secondsElapsed.value_or(0)));
            values.push_back(tracker.update(*status));
        }
    }
    ASSERT_EQ(values.size(), 15u);

    EXPECT_EQ(values[0].totalFiles, 1);
    EXPECT_EQ(values[0].throughput, 0);
    EXPECT_EQ(values[1].throughput, 47'350'552);
    EXPECT_EQ(values[1].currentItem, "…/summer/beach-36.jpg");
    // 53.4 MB in the three seconds since the first line.
    EXPECT_NEAR(values[2].throughput, 53'400'000 / 3.0, 1e-6);
    // Five seconds in, 73 % done: the first estimate.
    EXPECT_FALSE(values[2].estimatedTimeRemaining.has_value());
    EXPECT_TRUE(values[3].estimatedTimeRemaining.has_value());
    double fraction = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& value = values[i];
        EXPECT_GE(value.fractionComplete, fraction);
        EXPECT_LE(value.fractionComplete, 1);
        fraction = value.fractionComplete;
        EXPECT_EQ(value.errorCount, 0);
        expectSensibleEstimate(value);
        if (value.fractionComplete == 1) {
            EXPECT_FALSE(value.estimatedTimeRemaining.has_value());
        }
    }
    EXPECT_EQ(values.back().filesDone, 51);
    EXPECT_EQ(values.back().bytesDone, 72'900'000);
    EXPECT_EQ(ProgressFormatter::percentage(values[2].fractionComplete), "73%");
}

} // namespace
} // namespace stowlark
