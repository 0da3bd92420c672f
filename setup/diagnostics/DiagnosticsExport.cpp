/*
 * Composes the diagnostics report and saves it. build lays out a fixed header from Context, then
 * four sections in order: runs, verifications, drills, log. Each section is a heading followed by
 * one row per record from its formatter. The lines are joined with newlines, the whole text is
 * passed through Redactor::redact, and one final newline is added. write names the file from the
 * local time and writes it atomically with mode 0600. The two are independent: build never writes
 * and write never formats.
 */
#include "setup/diagnostics/DiagnosticsExport.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "core/text/Redactor.hpp"

#include <cctype>
#include <ctime>
#include <fmt/format.h>

namespace stowlark {

namespace {

// Exported files are the user's own documents: readable as any file they make.
constexpr mode_t exportedFileMode = 0600;

// Row shape: time, kind, outcome, then "files+N/~M" with N new and M changed files, e.g.
// "files+3/~2  added=1024  omitted=0  attempts=1"; " error=…" is added only when an error code is
// present.
std::string runRow(const RunRecord& run) {
    std::string row = fmt::format("{}  {}  {}  files+{}/~{}  added={}  omitted={}  attempts={}",
                                  formatInternetDateTime(run.finishedAt), rawValue(run.kind),
                                  rawValue(run.outcome), run.filesNew, run.filesChanged,
                                  run.bytesAdded, run.omittedItemCount, run.attemptCount);
    if (run.errorCode) {
        row += "  error=" + *run.errorCode;
    }
    return row;
}

// Only the count of broken packs appears, never their list; the subset is added only when set.
std::string verificationRow(const VerificationRecord& check) {
    std::string row = fmt::format("{}  {}  {}  errors={}  brokenPacks={}",
                                  formatInternetDateTime(check.finishedAt), rawValue(check.kind),
                                  check.passed ? "passed" : "FAILED", check.errorCount,
                                  check.brokenPackList().size());
    if (check.dataSubset) {
        row += "  subset=" + *check.dataSubset;
    }
    return row;
}

std::string drillRow(const DrillRecord& drill) {
    return fmt::format("{}  {}  tested={} matched={}  mismatched={}  originalGone={}",
                       formatInternetDateTime(drill.finishedAt), drill.passed ? "passed" : "FAILED",
                       drill.filesTested, drill.filesMatched, drill.filesMismatched,
                       drill.filesNoLongerOnDisk);
}

std::string logRow(const LogEntry& entry) {
    // The level's raw value is uppercased byte by byte. The cast to unsigned char keeps toupper
    // defined for bytes above 127.
    std::string level(rawValue(entry.level));
    for (auto& c : level) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return fmt::format("{}  {}  [{}]  {}", formatInternetDateTime(entry.at), level, entry.category,
                       entry.message);
}

// appendRows adds one row per record, or "(none)".
template <typename Record, typename Row>
void appendRows(std::vector<std::string>& lines, const std::vector<Record>& records, Row row) {
    // "(none)" keeps an empty section visible under its heading instead of leaving the heading
    // bare.
    if (records.empty()) {
        lines.emplace_back("(none)");
    }
    for (const auto& record : records) {
        lines.push_back(row(record));
    }
}

// appendHeading adds an empty line, the title and its underline.
void appendHeading(std::vector<std::string>& lines, std::string_view title) {
    // The underline has title.size() dashes, which matches the visible width only for single-byte
    // titles such as these.
    lines.emplace_back();
    lines.emplace_back(title);
    lines.emplace_back(title.size(), '-');
}

} // namespace

std::string DiagnosticsExport::build(const Context& context,
                                     const std::vector<LogEntry>& logEntries,
                                     const std::vector<RunRecord>& runs,
                                     const std::vector<VerificationRecord>& verifications,
                                     const std::vector<DrillRecord>& drills) {
    // For example, a repositoryCount of 2 with backendKinds ["local", "sftp"] gives "Destinations:
    // 2 (local, sftp)".
    std::vector<std::string> lines = {
        "Stowlark diagnostics",
        "====================",
        "Generated:      " + formatInternetDateTime(context.generatedAt),
        "Stowlark:       " + context.appVersion,
        "Backup engine:  restic " + context.resticVersion,
        "System:         " + context.macOSVersion,
        fmt::format("Destinations:   {} ({})", context.repositoryCount,
                    fmt::join(context.backendKinds, ", ")),
        "",
        "This file deliberately contains no file names, no folder paths and no passwords.",
        "Paths appear only as their depth and extension, e.g. ‹path:5›.cr2.",
    };
    appendHeading(lines, "Recent runs");
    appendRows(lines, runs, runRow);
    appendHeading(lines, "Verifications");
    appendRows(lines, verifications, verificationRow);
    appendHeading(lines, "Restore drills");
    appendRows(lines, drills, drillRow);
    appendHeading(lines, "Log");
    appendRows(lines, logEntries, logRow);
    // Redaction runs on the joined text, so header values, every row and every log message pass
    // through it alike.
    return Redactor::redact(fmt::format("{}", fmt::join(lines, "\n"))) + "\n";
}

std::filesystem::path DiagnosticsExport::write(const std::string& report,
                                               const std::filesystem::path& folder, Date now) {
    // to_time_t drops any fraction of a second, and localtime_r then gives the local calendar
    // time.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    // Minute resolution with dots between hour and minute, so two exports within the same minute
    // get one file name.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
    const auto path = folder / fmt::format("Stowlark diagnostics {}.txt", stamp);
    // Any failure is thrown from here, so no path is returned for an unwritten report.
    writeFileAtomically(path, report, exportedFileMode);
    return path;
}

} // namespace stowlark
