/*
 * Pins down CrashReport's plain-text layout, the cleaning its constructor applies, its equality
 * and its JSON round trip. The report helper fills every field with fixed values, so each test
 * changes only the part it checks. plainText is expected to give nine header lines and then one
 * line per frame, numbered from zero. Only the frames are cleaned: the system text and the reason
 * keep any paths and addresses.
 */
#include "setup/crash/CrashReport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// 2025-03-07T12:05:09Z.
const Date occurred = dateFromUnixSeconds(1741349109);

// The reason defaults to SIGSEGV, so most tests pass only the frames.
CrashReport report(std::vector<std::string> frames, std::string reason = "SIGSEGV") {
    return CrashReport("0E6C3C3A-6F43-4B8E-9C39-5E1C2F7B8A10", occurred, "1.0.0", "1",
                       "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "x86_64", std::move(reason),
                       frames, "idle");
}

TEST(CrashReportTest, PlainTextWithoutFramesIsTheNineFixedLines) {
    EXPECT_EQ(report({}).plainText(),
              "Stowlark crash report\n"
              "identifier:  0E6C3C3A-6F43-4B8E-9C39-5E1C2F7B8A10\n"
              "when:        2025-03-07T12:05:09Z\n"
              "version:     1.0.0 (1) x86_64\n"
              "System:      Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
              "reason:      SIGSEGV\n"
              "activity:    idle\n"
              "\n"
              "Backtrace (symbol names only; no paths, no file names, no repository details):\n");
}

TEST(CrashReportTest, FramesAreNumberedFromZeroWithoutAlignment) {
    std::vector<std::string> frames;
    for (char name = 'A'; name <= 'K'; ++name) {
        frames.emplace_back(1, name);
    }
    const auto text = report(frames).plainText();
    // Eleven frames, A to K. The tenth and eleventh show that two-digit numbers keep the same
    // two-space indent and gap, with no padding to a common width.
    EXPECT_TRUE(text.ends_with("  9  J\n  10  K\n")) << text;
    EXPECT_NE(text.find("details):\n  0  A\n  1  B\n  2  C\n"), std::string::npos);
}

TEST(CrashReportTest, EmptyValuesKeepTheirLabelsPadding) {
    const auto text = report({}, "").plainText();
    EXPECT_NE(text.find("\nreason:      \nactivity:"), std::string::npos) << text;
}

TEST(CrashReportTest, DatesAreWrittenInUtcToTheWholeSecond) {
    const test::ScopedTimeZone twoHoursEast("EET-2");
    auto late = report({});
    // 01:30:09.75 local time is 23:30:09Z on the day before.
    late.occurredAt = dateFromUnixSeconds(1741303809.75);
    EXPECT_NE(late.plainText().find("when:        2025-03-06T23:30:09Z\n"), std::string::npos);
}

TEST(CrashReportTest, ConstructorCleansFramesAndNothingElse) {
    const auto made = CrashReport("id", occurred, "1.0.0", "1", "/etc/os 0x1", "x86_64", "/a/b 0x2",
                                  {"4 Thing 0xabc main + 42  ", "\t/x/y/z.so\t"}, "idle");
    EXPECT_EQ(made.frames, (std::vector<std::string>{"4 Thing 0x… main + 42", "z.so"}));
    EXPECT_EQ(made.macOSVersion, "/etc/os 0x1");
    EXPECT_EQ(made.reason, "/a/b 0x2");
}

TEST(CrashReportTest, EqualityComparesEveryFieldAndFrameOrder) {
    EXPECT_EQ(report({"A", "B"}), report({"A", "B"}));
    EXPECT_NE(report({"A", "B"}), report({"A", "C"}));
    EXPECT_NE(report({"A", "B"}), report({"B", "A"}));
    auto later = report({"A"});
    // A millisecond does not show in plainText's whole-second date, yet it still makes the reports
    // unequal.
    later.occurredAt += 1ms;
    EXPECT_NE(later, report({"A"}));
}

TEST(CrashReportTest, JsonKeepsEveryFieldAndDecodedFramesAsStored) {
    const auto original = report({"main + 1", "start"});
    const Json encoded = original;
    EXPECT_EQ(encoded.size(), 9u);
    EXPECT_EQ(encoded.get<CrashReport>(), original);

    Json stored = encoded;
    // Decoding keeps stored frames as they are, so this path and address are not cleaned as they
    // would be through the constructor. The unknown key is ignored.
    stored["frames"] = {"/usr/lib/libz.so 0xabc"};
    stored["unknown"] = true;
    EXPECT_EQ(stored.get<CrashReport>().frames, std::vector<std::string>{"/usr/lib/libz.so 0xabc"});

    // Each of the nine keys is required: removing any one of them makes decoding throw
    // DecodingError.
    for (const auto* key : {"identifier", "occurredAt", "appVersion", "buildNumber", "macOSVersion",
                            "architecture", "reason", "frames", "activity"}) {
        SCOPED_TRACE(key);
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<CrashReport>(), DecodingError);
    }
}

TEST(CrashReportTest, ArchitectureIsTheBuildsOwn) {
#if defined(__x86_64__)
    EXPECT_EQ(CrashReport::currentArchitecture, "x86_64");
#endif
}

} // namespace
} // namespace stowlark
