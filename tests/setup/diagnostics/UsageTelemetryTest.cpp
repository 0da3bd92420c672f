#include "setup/diagnostics/UsageTelemetry.hpp"

#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// 2025-03-31T21:30:00Z: 23:30 on the last day of March two hours east of UTC.
const Date lastEveningOfMarch = dateFromUnixSeconds(1743456600);

class UsageTelemetryTest : public ::testing::Test {
protected:
    UsageTelemetry make(bool enabled) { return UsageTelemetry(file, enabled, clock); }

    Json stored() const { return Json::parse(test::readFile(file)); }

    test::TemporaryFolder support;
    fs::path file = support / "Application Support" / "Stowlark" / "usage.json";
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(lastEveningOfMarch);
};

TEST_F(UsageTelemetryTest, DisabledCountsReadAndWriteNothing) {
    test::writeFile(file, R"({"drillRun":4})");
    auto telemetry = make(false);
    telemetry.record(UsageEvent::drillRun);
    EXPECT_TRUE(telemetry.currentCounts().empty());
    EXPECT_EQ(telemetry.payload(), std::nullopt);
    EXPECT_EQ(test::readFile(file), R"({"drillRun":4})");

    fs::remove(file);
    make(false).record(UsageEvent::backupCompleted);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UsageTelemetryTest, RecordingWritesCompactCountsCreatingTheFolder) {
    auto telemetry = make(true);
    EXPECT_TRUE(telemetry.currentCounts().empty());
    telemetry.record(UsageEvent::drillRun);
    EXPECT_EQ(test::readFile(file), R"({"drillRun":1})");
    telemetry.record(UsageEvent::drillRun);
    telemetry.record(UsageEvent::backupFailed);
    EXPECT_EQ(telemetry.currentCounts(),
              (UsageTelemetry::Counts{{"drillRun", 2}, {"backupFailed", 1}}));
    EXPECT_EQ(stored(), Json::parse(R"({"drillRun":2,"backupFailed":1})"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_write, fs::perms::none);
    // Only the file is left: the temporary one it was written through was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(UsageTelemetryTest, FileAndFoldersAreOwnerOnlyWhateverTheUmask) {
    {
        const test::ScopedUmask open(0);
        make(true).record(UsageEvent::drillRun);
    }
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(test::modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(file.parent_path().parent_path()), 0700u);
}

TEST_F(UsageTelemetryTest, LoadsKnownEventsAndReplacesADamagedFile) {
    struct Case {
        const char* label;
        std::string contents;
        UsageTelemetry::Counts loaded;
    } cases[] = {
        {"counts kept as stored",
         R"({"drillRun":7,"backupCompleted":0,"proofExported":-2})",
         {{"drillRun", 7}, {"backupCompleted", 0}, {"proofExported", -2}}},
        {"unknown names dropped", R"({"drillRun":1,"crashes":9,"DrillRun":3})", {{"drillRun", 1}}},
        {"a text value", R"({"drillRun":"1"})", {}},
        {"a fraction", R"({"drillRun":1.5})", {}},
        {"a whole number written as a fraction", R"({"drillRun":2.0})", {}},
        {"beyond 64 bits", R"({"drillRun":18446744073709551615})", {}},
        {"a bad value under an unknown name", R"({"drillRun":1,"other":null})", {}},
        {"an array", R"([{"drillRun":1}])", {}},
        {"malformed", R"({"drillRun":)", {}},
        {"empty", "", {}},
        {"oversized", "{\"drillRun\":1" + std::string(100000, ' ') + "}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::writeFile(file, c.contents);
        auto telemetry = make(true);
        EXPECT_EQ(telemetry.currentCounts(), c.loaded);
        // The file is left alone until the next event, which writes the table as it stands.
        EXPECT_EQ(test::readFile(file), c.contents);
        telemetry.record(UsageEvent::verificationRun);
        auto expected = c.loaded;
        ++expected["verificationRun"];
        EXPECT_EQ(stored(), Json(expected));
    }
}

TEST_F(UsageTelemetryTest, CountsStopAtTheLargestValue) {
    test::writeFile(file, R"({"drillRun":9223372036854775807})");
    auto telemetry = make(true);
    telemetry.record(UsageEvent::drillRun);
    EXPECT_EQ(telemetry.currentCounts().at("drillRun"), INT64_MAX);
}

TEST_F(UsageTelemetryTest, PayloadNamesTheLocalMonth) {
    const test::ScopedTimeZone twoHoursEast("EET-2");
    auto telemetry = make(true);
    EXPECT_EQ(telemetry.payload(), std::nullopt);
    telemetry.record(UsageEvent::backupCompleted);
    const auto payload = telemetry.payload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, (UsageTelemetry::Payload{"2025-03", "1.0.0", {{"backupCompleted", 1}}}));

    clock->advance(3600); // 00:30 on the first of April
    EXPECT_EQ(telemetry.payload()->month, "2025-04");

    const nlohmann::ordered_json encoded = *payload;
    EXPECT_EQ(encoded.dump(),
              R"({"month":"2025-03","appVersion":"1.0.0","counts":{"backupCompleted":1}})");
    EXPECT_EQ(Json::parse(encoded.dump()).get<UsageTelemetry::Payload>(), *payload);
    EXPECT_THROW(
        Json::parse(R"({"month":"2025-03","appVersion":"1.0.0"})").get<UsageTelemetry::Payload>(),
        DecodingError);
}

TEST_F(UsageTelemetryTest, ResetErasesAndStopsCountingForTheRestOfTheRun) {
    auto telemetry = make(true);
    telemetry.record(UsageEvent::drillRun);
    ASSERT_TRUE(fs::exists(file));
    telemetry.reset();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(telemetry.currentCounts().empty());
    EXPECT_FALSE(telemetry.isEnabled());

    telemetry.record(UsageEvent::drillRun);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(telemetry.currentCounts().empty());
    EXPECT_EQ(telemetry.payload(), std::nullopt);

    telemetry.reset(); // no file: nothing to report
    test::writeFile(file, R"({"drillRun":4})");
    make(false).reset();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UsageTelemetryTest, RecordingFromManyThreadsLosesNothing) {
    constexpr int threads = 8;
    constexpr int eventsPerThread = 25;
    auto telemetry = make(true);
    {
        std::vector<std::jthread> recorders;
        for (int t = 0; t < threads; ++t) {
            recorders.emplace_back([&telemetry, t] {
                for (int i = 0; i < eventsPerThread; ++i) {
                    telemetry.record(t % 2 == 0 ? UsageEvent::backupCompleted
                                                : UsageEvent::verificationRun);
                }
            });
        }
    }
    const UsageTelemetry::Counts expected = {{"backupCompleted", threads / 2 * eventsPerThread},
                                             {"verificationRun", threads / 2 * eventsPerThread}};
    EXPECT_EQ(telemetry.currentCounts(), expected);
    // The last write carries the newest counts, whichever thread made it.
    EXPECT_EQ(stored(), Json(expected));
    EXPECT_EQ(make(true).currentCounts(), expected);
}

TEST_F(UsageTelemetryTest, ResetWhileOthersRecordLeavesNoFileBehind) {
    auto telemetry = make(true);
    std::vector<std::jthread> recorders;
    for (int t = 0; t < 4; ++t) {
        recorders.emplace_back([&telemetry](std::stop_token stop) {
            while (!stop.stop_requested()) {
                telemetry.record(UsageEvent::drillRun);
            }
        });
    }
    while (!fs::exists(file)) {
        std::this_thread::yield();
    }
    telemetry.reset();
    recorders.clear();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(telemetry.currentCounts().empty());
}

} // namespace
} // namespace stowlark
