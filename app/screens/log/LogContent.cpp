/*
 * Reads log lines from the history store, turns them into rows for the Log screen, and gathers the
 * diagnostics report. logEntriesShown reads the first set for a level, and newerLogEntries, given
 * what is shown, reads only the lines that came after it. logRows writes the times of a whole
 * batch with one MediumTimes. Each history query passes through orEmpty.
 */
#include "app/screens/log/LogContent.hpp"

#include "app/model/HistoryReading.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/StowlarkKit.hpp"
#include "platform/system/OperatingSystemVersion.hpp"
#include "setup/diagnostics/DiagnosticsExport.hpp"
#include "setup/documents/DocumentDates.hpp"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/unistr.h>
#include <unordered_set>

namespace stowlark {

namespace {

// shownLimit is logShownLimit (1000), as the signed count the history queries take.
constexpr auto shownLimit = static_cast<std::int64_t>(logShownLimit);
// These are the export caps: 5000 log lines, 200 runs, and 24 checks and 24 drills for each
// destination. With three destinations, that is up to 72 checks and 72 drills.
constexpr std::int64_t exportedLogLimit = 5000;
constexpr std::int64_t exportedRunLimit = 200;
constexpr std::int64_t exportedPerDestinationLimit = 24;

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

/// MediumTimes writes times of day as formatMediumTime does, with one formatter for all.
class MediumTimes {
public:
    // When ICU gives no formatter, operator() falls back to formatMediumTime for each time.
    MediumTimes() : format_(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium)) {}

    QString operator()(Date date) const {
        if (!format_) {
            return QString::fromStdString(formatMediumTime(date));
        }
        icu::UnicodeString text;
        // ICU's dates are milliseconds since the epoch, so the seconds are scaled by 1000: 1.5 s
        // becomes 1500.0.
        format_->format(unixSeconds(date) * 1000.0, text);
        // UnicodeString holds UTF-16 code units, as QChar does, so length() units of its buffer
        // are copied as they are.
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    std::unique_ptr<icu::DateFormat> format_;
};

// The raw level text goes into the accessible label as it is and into the level column
// upper-cased. For example, "error" shows as "ERROR" and is read as "error at <time>: <message>".
LogRow logRow(const LogEntry& entry, const QString& time) {
    LogRow row;
    row.time = time;
    const QString level = text(rawValue(entry.level));
    row.level = level.toUpper();
    row.isError = entry.level == LogLevel::error;
    row.message = QString::fromStdString(entry.message);
    row.accessibleLabel =
        level + QStringLiteral(" at ") + row.time + QStringLiteral(": ") + row.message;
    return row;
}

} // namespace

const std::array<LogLevelChoice, 4>& logLevelChoices() {
    static const std::array<LogLevelChoice, 4> choices{{
        {QStringLiteral("Everything"), LogLevel::debug},
        {QStringLiteral("Normal"), LogLevel::info},
        {QStringLiteral("Warnings and errors"), LogLevel::warning},
        {QStringLiteral("Errors only"), LogLevel::error},
    }};
    return choices;
}

std::vector<LogEntry> logEntriesShown(const HistoryStore& history, LogLevel minimumLevel) {
    return orEmpty([&] { return history.logEntries(std::nullopt, minimumLevel, shownLimit); });
}

LogRow logRow(const LogEntry& entry) {
    // A single row writes its time through formatMediumTime. Batches go through logRows, which
    // shares one formatter.
    return logRow(entry, QString::fromStdString(formatMediumTime(entry.at)));
}

std::vector<LogRow> logRows(const std::vector<LogEntry>& entries) {
    const MediumTimes times;
    std::vector<LogRow> rows;
    rows.reserve(entries.size());
    for (const LogEntry& entry : entries) {
        rows.push_back(logRow(entry, times(entry.at)));
    }
    return rows;
}

std::vector<LogEntry> newerLogEntries(const HistoryStore& history, LogLevel minimumLevel,
                                      const std::vector<LogEntry>& shown) {
    // With nothing shown there is no newest time to read from, so the first set is read as for a
    // new level.
    if (shown.empty()) {
        return logEntriesShown(history, minimumLevel);
    }
    // Lines written in the same instant as the newest shown are read again; their identifiers
    // tell which of them are shown already.
    const Date newest = shown.front().at;
    std::unordered_set<std::string> shownThen;
    // shown is newest first, so the lines sharing the newest time form a run at its front, and the
    // loop stops at the first older line. With times 12:00:05, 12:00:05 and 12:00:04, only the
    // first two ids enter shownThen.
    for (const LogEntry& entry : shown) {
        if (entry.at != newest) {
            break;
        }
        shownThen.insert(entry.id);
    }
    // Like the first read, this one is capped at shownLimit. addNewer turns a batch that large
    // into a replacement.
    auto read = orEmpty([&] { return history.logEntries(newest, minimumLevel, shownLimit); });
    std::erase_if(read, [&](const LogEntry& entry) { return shownThen.contains(entry.id); });
    return read;
}

std::string diagnosticsReport(const HistoryStore& history,
                              const std::vector<Repository>& repositories,
                              const std::string& engineVersion, Date now) {
    DiagnosticsExport::Context context{
        .appVersion = std::string(StowlarkKit::version),
        // The restic that runs, which is not always the one the application brings.
        .resticVersion = engineVersion.empty() ? std::string("(version unknown)") : engineVersion,
        .macOSVersion = OperatingSystemVersion::current(),
        .repositoryCount = static_cast<std::int64_t>(repositories.size()),
        .backendKinds = {},
        .generatedAt = now,
    };
    std::vector<VerificationRecord> verifications;
    std::vector<DrillRecord> drills;
    for (const Repository& repository : repositories) {
        // Each destination adds one description, so backendKinds lines up with repositoryCount.
        context.backendKinds.push_back(repository.backend.redactedDescription());
        // Checks and drills are appended in the order of repositories, up to 24 of each per
        // destination.
        const auto checks = orEmpty(
            [&] { return history.verifications(repository.id, exportedPerDestinationLimit); });
        verifications.insert(verifications.end(), checks.begin(), checks.end());
        const auto own =
            orEmpty([&] { return history.drills(repository.id, exportedPerDestinationLimit); });
        drills.insert(drills.end(), own.begin(), own.end());
    }
    // The log is exported from its newest line at the debug level, whatever level the screen
    // shows, up to 5000 lines.
    const auto entries = orEmpty(
        [&] { return history.logEntries(std::nullopt, LogLevel::debug, exportedLogLimit); });
    const auto runs = orEmpty([&] { return history.recentRuns(exportedRunLimit, std::nullopt); });
    return DiagnosticsExport::build(context, entries, runs, verifications, drills);
}

} // namespace stowlark
