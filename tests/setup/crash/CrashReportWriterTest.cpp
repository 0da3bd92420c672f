/*
 * Tests CrashReportWriter, which takes a reason, raw backtrace text, a Unix time in seconds and an
 * activity, and writes <identifier>.txt into its folder. Each result is compared byte for byte
 * with CrashReport::plainText built from the same values, so the writer and the record must stay
 * in step. The expected frames are the backtrace split at line feeds. Other tests cover cutting
 * long lines, replacing an existing file, the file mode, and failing without creating the folder.
 */
#include "setup/crash/CrashReportWriter.hpp"

#include "core/system/StowlarkKit.hpp"
#include "setup/crash/CrashReport.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

constexpr const char* identifier = "9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D";
constexpr const char* system = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64";

// Splits at each line feed and drops it: "a\n" gives one line, "a\nb" gives two, and empty text
// gives none.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        // Once no line feed is left, the rest was the last line, and the empty view ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

TEST(CrashReportWriterTest, WritesTheBytesOfTheRecordsPlainText) {
    const std::string frames =
        "/work/build/libStowlarkKit.so.0(_ZN8stowlark9CallStack7captureEv+0x2f) [0x7f3a1c2b4e5f]\n"
        "/lib/x86_64-linux-gnu/libc.so.6(+0x3bf90) [0x7f3a1bc5bf90]\n"
        "\t./setup_tests(+0x1234) [0x55d0c0de1234]  \n";
    struct Case {
        const char* label;
        std::int64_t seconds;
        const char* reason;
        const char* activity;
        std::string frames;
    } cases[] = {
        {"signal with frames", 1741349109, "SIGSEGV", "idle", frames},
        {"exception, leap day", 1709251199, "C++ exception: std::invalid_argument", "restore",
         frames},
        {"no frames, start of the epoch", 0, "SIGABRT", "backup", ""},
        {"year 2100 is no leap year", 4107542400, "SIGBUS", "drill", "a\n"},
        {"before the epoch", -1, "SIGILL", "idle", "a\nb"},
    };
    // A fresh folder per case, so the one-entry check below sees only this case's write.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TemporaryFolder folder;
        CrashReportWriter writer(folder.path(), identifier, system);
        ASSERT_TRUE(writer.write(c.reason, c.frames, c.seconds, c.activity));

        // The expected record also covers times at and before the epoch, so the writer must turn
        // negative seconds into the same date that dateFromUnixSeconds gives.
        const CrashReport expected(identifier, dateFromUnixSeconds(static_cast<double>(c.seconds)),
                                   std::string(StowlarkKit::version), "1", system,
                                   std::string(CrashReport::currentArchitecture), c.reason,
                                   linesOf(c.frames), c.activity);
        EXPECT_EQ(test::readFile(folder / (std::string(identifier) + ".txt")),
                  expected.plainText());
        // Only the report is left: the file it was written to first was renamed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(CrashReportWriterTest, CutsOverlongLinesAndReplacesAnEarlierFile) {
    const test::TemporaryFolder folder;
    const auto path = folder / (std::string(identifier) + ".txt");
    test::writeFile(path, "old");
    CrashReportWriter writer(folder.path(), identifier, system);
    // The 10000-byte line is cut to 4096 bytes. Nine header lines plus two frames make eleven
    // lines, and the earlier "old" content is gone.
    ASSERT_TRUE(writer.write("SIGSEGV", std::string(10000, 'x') + "\nnext\n", 0, "idle"));
    const auto lines = linesOf(test::readFile(path));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[9], "  0  " + std::string(4096, 'x'));
    EXPECT_EQ(lines[10], "  1  next");
}

TEST(CrashReportWriterTest, FileIsOwnerOnlyWhateverTheUmask) {
    const test::TemporaryFolder folder;
    {
        // With umask 0 the file keeps whatever mode the writer requests, so reading 0600 shows the
        // writer asks for owner-only access itself.
        const test::ScopedUmask open(0);
        CrashReportWriter writer(folder.path(), identifier, system);
        ASSERT_TRUE(writer.write("SIGSEGV", "", 0, "idle"));
    }
    EXPECT_EQ(test::modeOf(folder / (std::string(identifier) + ".txt")), 0600u);
}

TEST(CrashReportWriterTest, FailsQuietlyWhenTheFolderIsMissing) {
    const test::TemporaryFolder folder;
    CrashReportWriter writer(folder / "missing", identifier, system);
    EXPECT_FALSE(writer.write("SIGSEGV", "a\n", 0, "idle"));
    // The writer returns false and does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace stowlark
