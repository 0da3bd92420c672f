#include "setup/diagnostics/DiagnosticsExport.hpp"

#include "core/model/RepositoryBackend.hpp"
#include "core/system/StowlarkKit.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// 2025-03-07T14:05:09Z.
const Date generated = dateFromUnixSeconds(1741356309);

DiagnosticsExport::Context context(std::vector<std::string> kinds = {}) {
    const auto count = static_cast<std::int64_t>(kinds.size());
    return {std::string(StowlarkKit::version),
            "0.18.0",
            "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64",
            count,
            std::move(kinds),
            generated};
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text does not end with a line feed";
    return lines;
}

const std::vector<std::string> head = {
    "Stowlark diagnostics",
    "====================",
    "Generated:      2025-03-07T14:05:09Z",
    "Stowlark:       1.0.0",
    "Backup engine:  restic 0.18.0",
    "System:         Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64",
    "Destinations:   0 ()",
    "",
    "This file deliberately contains no file names, no folder paths and no passwords.",
    "Paths appear only as their depth and extension, e.g. ‹path:5›.cr2.",
    "",
    "Recent runs",
    "-----------",
};

RunRecord run(RunKind kind, RunOutcome outcome, std::optional<std::string> errorCode) {
    return RunRecord("run", "repository", std::nullopt, kind, outcome, generated - 1h,
                     generated - 30min, std::nullopt, 5000, 1234567, 12, 3, 400, 2, false,
                     std::move(errorCode), "detail not shown", 1);
}

TEST(DiagnosticsExportTest, EmptyReportIsTheHeadAndFourEmptySections) {
    auto expected = head;
    for (const auto* line :
         {"(none)", "", "Verifications", "-------------", "(none)", "", "Restore drills",
          "--------------", "(none)", "", "Log", "---", "(none)"}) {
        expected.emplace_back(line);
    }
    const auto text = DiagnosticsExport::build(context(), {}, {}, {}, {});
    EXPECT_EQ(linesOf(text), expected);
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_FALSE(text.ends_with("\n\n"));
}

TEST(DiagnosticsExportTest, DestinationsLineCountsAndNamesEachKindInOrder) {
    S3Settings bucket;
    bucket.provider = S3Provider::amazonS3;
    bucket.endpoint = "s3.eu-west-1.amazonaws.com";
    bucket.bucket = "alice-backups";
    const std::vector<std::string> kinds = {
        RepositoryBackend::localFolder("/home/alice/Backups").redactedDescription(),
        RepositoryBackend::s3Compatible(bucket).redactedDescription()};
    const auto lines = linesOf(DiagnosticsExport::build(context(kinds), {}, {}, {}, {}));
    EXPECT_EQ(lines[6], "Destinations:   2 (local folder, s3 bucket)");
}

TEST(DiagnosticsExportTest, EachRecordIsOneRowInTheOrderGiven) {
    const std::vector<RunRecord> runs = {
        run(RunKind::backup, RunOutcome::canceled, std::nullopt),
        run(RunKind::backup, RunOutcome::failed, "wrong_password"),
        run(RunKind::restore, RunOutcome::succeededWithOmissions, std::nullopt),
    };
    const std::vector<VerificationRecord> checks = {
        VerificationRecord("check", "repository", RunKind::dataCheck, generated - 2h,
                           generated - 90min, 3, {"aa11", "", "bb22"}, "10%", false),
        VerificationRecord("check", "repository", RunKind::structureCheck, generated - 3h,
                           generated - 150min, 0, {}, std::nullopt, true),
    };
    const std::vector<DrillRecord> drills = {
        DrillRecord("drill", "repository", "snap", generated - 5h, generated - 4h, 20, 17, 2, 1,
                    4096, false, "detail not shown"),
    };
    const std::vector<LogEntry> log = {
        LogEntry("log", generated - 10min, LogLevel::warning, "schedule",
                 "Backup postponed: on battery", std::nullopt),
        LogEntry("log", generated - 20min, LogLevel::debug, "backup", "", "repository"),
    };
    const auto lines = linesOf(DiagnosticsExport::build(context(), log, runs, checks, drills));
    const std::vector<std::string> body(lines.begin() + 13, lines.end());
    EXPECT_EQ(body,
              (std::vector<std::string>{
                  "2025-03-07T13:35:09Z  backup  cancelled  files+12/~3  added=1234567  "
                  "omitted=2  attempts=1",
                  "2025-03-07T13:35:09Z  backup  failed  files+12/~3  added=1234567  omitted=2  "
                  "attempts=1  error=wrong_password",
                  "2025-03-07T13:35:09Z  restore  succeededWithOmissions  files+12/~3  "
                  "added=1234567  omitted=2  attempts=1",
                  "",
                  "Verifications",
                  "-------------",
                  "2025-03-07T12:35:09Z  dataCheck  FAILED  errors=3  brokenPacks=2  subset=10%",
                  "2025-03-07T11:35:09Z  structureCheck  passed  errors=0  brokenPacks=0",
                  "",
                  "Restore drills",
                  "--------------",
                  "2025-03-07T10:05:09Z  FAILED  tested=20 matched=17  mismatched=1  "
                  "originalGone=2",
                  "",
                  "Log",
                  "---",
                  "2025-03-07T13:55:09Z  WARNING  [schedule]  Backup postponed: on battery",
                  "2025-03-07T13:45:09Z  DEBUG  [backup]  ",
              }));
}

TEST(DiagnosticsExportTest, RedactsEveryPathAddressAndUserNamePlantedInTheHistory) {
    // Records read back from older databases may hold text that was never redacted, so the
    // log entry's message is set directly, past the constructor's redaction.
    const std::vector<std::string> planted = {
        "Backed up /home/alice/Documents/taxes-2024.pdf",
        "Could not read ~/Pictures/alice-private/beach.jpg",
        "Opening sftp:alice@nas.example.org:/srv/restic",
        "Opening sftp://bob@192.168.1.20:2222/backups",
        "Repository s3:https://s3.amazonaws.com/carol-bucket/stowlark",
        "Fetched https://dave:hunter2@files.example.com/status",
        "Mounted /media/erin/USB DISK/restic",
        "Volume /run/media/frank/Backup/restic is full",
        "Password=correct-horse-battery for /Users/grace/repo",
        "Reading /mnt/heidi/share/photo.raw at 0x7ffd5a3b",
    };
    const std::vector<std::string> secrets = {"alice",        "bob",
                                              "carol",        "dave",
                                              "hunter2",      "erin",
                                              "frank",        "grace",
                                              "heidi",        "nas.example.org",
                                              "192.168.1.20", "files.example.com",
                                              "amazonaws",    "correct-horse",
                                              "taxes-2024",   "Documents",
                                              "Pictures",     "beach",
                                              "USB DISK",     "photo"};
    std::vector<LogEntry> log;
    for (const auto& message : planted) {
        LogEntry entry;
        entry.at = generated;
        entry.level = LogLevel::error;
        entry.category = "backup";
        entry.message = message;
        log.push_back(entry);
    }
    LogEntry pathInCategory;
    pathInCategory.at = generated;
    pathInCategory.category = "/home/alice/.config";
    log.push_back(pathInCategory);
    auto failed = run(RunKind::backup, RunOutcome::failed, "permission_denied");
    failed.errorDetail = "open /home/alice/secret.txt: permission denied";

    const auto text = DiagnosticsExport::build(context({"local folder"}), log, {failed}, {}, {});
    for (const auto& secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in:\n" << text;
    }
    EXPECT_NE(text.find("‹path:"), std::string::npos);
    const auto lines = linesOf(text);
    // The fixed lines pass through the redactor unchanged.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13), [] {
        auto expected = head;
        expected[6] = "Destinations:   1 (local folder)";
        return expected;
    }());
    EXPECT_EQ(lines.size(), 13 + 1 + 11 + planted.size() + 1);
}

TEST(DiagnosticsExportTest, WriteStoresTheReportNamedAfterTheLocalTime) {
    const test::ScopedTimeZone zone("EET-2");
    const test::TemporaryFolder folder;
    const auto path = DiagnosticsExport::write("report\n", folder.path(), generated);
    EXPECT_EQ(path, folder / "Stowlark diagnostics 2025-03-07 16.05.txt");
    EXPECT_EQ(test::readFile(path), "report\n");

    EXPECT_THROW(DiagnosticsExport::write("report\n", folder / "missing", generated),
                 std::system_error);
}

TEST(DiagnosticsExportTest, TheReportIsOwnerOnlyWhateverTheUmask) {
    const test::TemporaryFolder folder;
    const test::ScopedUmask open(0);
    EXPECT_EQ(test::modeOf(DiagnosticsExport::write("report\n", folder.path(), generated)), 0600u);
}

} // namespace
} // namespace stowlark
