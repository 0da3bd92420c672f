/*
 * Maps run kinds, outcomes and log levels to and from their stored texts, formats and parses
 * history dates, and builds the stored records, whose error and message texts go through Redactor
 * when a record is constructed. errorSentence separates a stored detail's readable sentence from
 * the structural description after it, and brokenPackList splits the stored comma-joined pack list
 * back into names. The to_json and from_json pairs write each record as a JSON object, with dates
 * as history-date text and absent optional values left out, and read them back through the json
 * helpers, raising DecodingError for an unknown case or a bad date.
 */
#include "core/history/HistoryRecords.hpp"

#include "core/text/Redactor.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace stowlark {

namespace {

using namespace std::chrono;

// rawValue uses the enum's value as the index into each table, and caseNamed pairs the text at an
// index with the case at the same index of allRunKinds, allRunOutcomes or allLogLevels, so each
// table has to follow the enum's order.
constexpr std::array<std::string_view, 5> runKindTexts{"backup", "structureCheck", "dataCheck",
                                                       "restoreDrill", "restore"};
constexpr std::array<std::string_view, 5> runOutcomeTexts{"succeeded", "succeededWithOmissions",
                                                          "failed", "cancelled", "interrupted"};
constexpr std::array<std::string_view, 4> logLevelTexts{"debug", "info", "warning", "error"};

// A linear search over a handful of cases: it gives the case whose text matches exactly, and none
// for any other text, the empty text included.
template <typename E, std::size_t N>
std::optional<E> caseNamed(const std::array<E, N>& cases,
                           const std::array<std::string_view, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text) {
            return cases[i];
        }
    }
    return std::nullopt;
}

// An absent text stays absent; a present one is replaced by what Redactor makes of it.
std::optional<std::string> redacted(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return Redactor::redact(*text);
}

// Reads exactly count digits starting at `at`; for example "042" gives 42. It fails at the first
// non-digit, and the caller has already checked that the text is long enough.
bool readNumber(std::string_view text, std::size_t at, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// opensDescription: at `at` the text holds " [" and an error case's name (or code), followed by its
// values in parentheses or, for a case without values, by the closing bracket that ends the
// text ("canceled]").
bool opensDescription(std::string_view text, std::size_t at) {
    // The name has to begin with a lowercase letter right after " [", which rules out a bracket
    // that quotes a capitalized word.
    std::size_t end = at + 2;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') {
        return false;
    }
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
            (text[end] >= '0' && text[end] <= '9') || text[end] == '_')) {
        ++end;
    }
    // For "x [canceled]", at is 1 and the name runs from 3 up to the ']' at 11; since 12 is the
    // size, that bracket ends the text and the function returns true.
    return end < text.size() && (text[end] == '(' || end + 1 == text.size());
}

// descriptionStart is where a stored detail's structural description begins: the last " ["
// that opens one. The description escapes every "[" it quotes, so a sentence that holds one
// (a folder "Photos [WD]") stays whole; in rows written before it did, a quoted "[" that
// opens no case name (ssh's "[127.0.0.1]:2299") is passed over.
std::size_t descriptionStart(std::string_view text) {
    // Searches backward from the last " [". A match at position 0 ends the search, and
    // errorSentence could not use one there anyway because the sentence before it would be empty.
    for (auto at = text.rfind(" ["); at != std::string_view::npos && at > 0;
         at = text.rfind(" [", at - 1)) {
        if (opensDescription(text, at)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// An unknown text is reported as data corruption, naming the type and the text found.
template <typename E> E decodeCase(const Json& in, const char* typeName) {
    const auto text = json::string(in);
    if (const auto value = fromRawValue<E>(text)) {
        return *value;
    }
    throw DecodingError(
        DecodingError::Kind::dataCorrupted,
        fmt::format("Cannot initialize {} from invalid String value {}", typeName, text));
}

// A text that parseHistoryDate rejects is reported as data corruption, naming the key.
Date decodeDate(const Json& in, std::string_view key) {
    const auto text = json::string(in, key);
    if (const auto date = parseHistoryDate(text)) {
        return *date;
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        fmt::format("Invalid date text {} for {}", text, key));
}

// An absent value leaves the key out rather than writing null, and from_json reads it back through
// optionalString.
void putOptional(Json& out, const char* key, const std::optional<std::string>& value) {
    if (value) {
        out[key] = *value;
    }
}

} // namespace

std::string_view rawValue(RunKind kind) {
    return runKindTexts[static_cast<std::size_t>(kind)];
}

std::string_view rawValue(RunOutcome outcome) {
    return runOutcomeTexts[static_cast<std::size_t>(outcome)];
}

std::string_view rawValue(LogLevel level) {
    return logLevelTexts[static_cast<std::size_t>(level)];
}

template <> std::optional<RunKind> fromRawValue<RunKind>(std::string_view text) {
    return caseNamed(allRunKinds, runKindTexts, text);
}

template <> std::optional<RunOutcome> fromRawValue<RunOutcome>(std::string_view text) {
    return caseNamed(allRunOutcomes, runOutcomeTexts, text);
}

template <> std::optional<LogLevel> fromRawValue<LogLevel>(std::string_view text) {
    return caseNamed(allLogLevels, logLevelTexts, text);
}

// Text for people, not the stored raw values; a value outside the listed cases gives an empty
// view.
std::string_view displayName(RunKind kind) {
    switch (kind) {
    case RunKind::backup:
        return "Backup";
    case RunKind::structureCheck:
        return "Integrity check";
    case RunKind::dataCheck:
        return "Deep verification";
    case RunKind::restoreDrill:
        return "Restore drill";
    case RunKind::restore:
        return "Restore";
    }
    return {};
}

// Must agree with the outcome list in lastSuccessfulBackupQuery.
bool isSuccess(RunOutcome outcome) {
    return outcome == RunOutcome::succeeded || outcome == RunOutcome::succeededWithOmissions;
}

// floor truncates toward the past to whole milliseconds, so 1.2349 s after midnight gives
// "00:00:01.234". Every field is zero-padded to a fixed width, which makes comparing these texts
// in SQL, as the since queries do, the same as comparing the times.
std::string formatHistoryDate(Date date) {
    const auto millis = floor<milliseconds>(date);
    const auto day = floor<days>(millis);
    const year_month_day ymd{day};
    const hh_mm_ss time{millis - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       time.subseconds().count());
}

// Accepts only the exact 23-character form that formatHistoryDate writes; anything else gives
// none.
std::optional<Date> parseHistoryDate(std::string_view text) {
    // yyyy-MM-dd HH:mm:ss.SSS
    constexpr std::string_view shape = "0000-00-00 00:00:00.000";
    if (text.size() != shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A '0' in shape marks a digit position, which readNumber checks next; every other
        // character has to match exactly.
        if (shape[i] != '0' && text[i] != shape[i]) {
            return std::nullopt;
        }
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!readNumber(text, 0, 4, y) || !readNumber(text, 5, 2, mo) || !readNumber(text, 8, 2, d) ||
        !readNumber(text, 11, 2, h) || !readNumber(text, 14, 2, mi) ||
        !readNumber(text, 17, 2, s) || !readNumber(text, 20, 3, ms)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // ok() rejects a day the month lacks, such as the 31st of a 30-day month; hour, minute and
    // second are checked by hand, and the three-digit milliseconds need no check because they
    // cannot exceed 999.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    // A date beyond what a Date holds is as unreadable as any other bad text.
    return datePlus(Date{}, (sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms})
                                .time_since_epoch());
}

// The error detail is redacted here, so a record built through this constructor holds only the
// redacted text; from_json assigns its fields directly and does not redact.
RunRecord::RunRecord(std::string id, std::string repositoryID,
                     std::optional<std::string> sourceSetID, RunKind kind, RunOutcome outcome,
                     Date startedAt, Date finishedAt, std::optional<std::string> snapshotID,
                     std::int64_t bytesProcessed, std::int64_t bytesAdded, std::int64_t filesNew,
                     std::int64_t filesChanged, std::int64_t filesUnmodified,
                     std::int64_t omittedItemCount, bool usedSnapshot,
                     std::optional<std::string> errorCode, std::optional<std::string> errorDetail,
                     std::int64_t attemptCount)
    : id(std::move(id)), repositoryID(std::move(repositoryID)), sourceSetID(std::move(sourceSetID)),
      kind(kind), outcome(outcome), startedAt(startedAt), finishedAt(finishedAt),
      snapshotID(std::move(snapshotID)), bytesProcessed(bytesProcessed), bytesAdded(bytesAdded),
      filesNew(filesNew), filesChanged(filesChanged), filesUnmodified(filesUnmodified),
      omittedItemCount(omittedItemCount), usedSnapshot(usedSnapshot),
      errorCode(std::move(errorCode)), errorDetail(redacted(errorDetail)),
      attemptCount(attemptCount) {}

double RunRecord::duration() const {
    return secondsBetween(startedAt, finishedAt);
}

// Only new, changed and unmodified files are added up; omittedItemCount is not part of the sum.
std::int64_t RunRecord::fileCount() const {
    return filesNew + filesChanged + filesUnmodified;
}

// The detail comes back unchanged when it is absent, does not end in ']', or has no description
// start past position 0. Otherwise it comes back cut just before the " [": "Open [A] failed
// [denied]" gives "Open [A] failed".
std::optional<std::string> RunRecord::errorSentence() const {
    if (!errorDetail || !errorDetail->ends_with(']')) {
        return errorDetail;
    }
    const auto opening = descriptionStart(*errorDetail);
    if (opening == std::string::npos || opening == 0) {
        return errorDetail;
    }
    return errorDetail->substr(0, opening);
}

// The list is stored as one comma-joined text, so an empty list becomes the empty text that
// lastDamageFoundQuery tests for.
VerificationRecord::VerificationRecord(std::string id, std::string repositoryID, RunKind kind,
                                       Date startedAt, Date finishedAt, std::int64_t errorCount,
                                       const std::vector<std::string>& brokenPacks,
                                       std::optional<std::string> dataSubset, bool passed)
    : id(std::move(id)), repositoryID(std::move(repositoryID)), kind(kind), startedAt(startedAt),
      finishedAt(finishedAt), errorCount(errorCount),
      brokenPacks(fmt::format("{}", fmt::join(brokenPacks, ","))),
      dataSubset(std::move(dataSubset)), passed(passed) {}

double VerificationRecord::duration() const {
    return secondsBetween(startedAt, finishedAt);
}

// Empty pieces are dropped, so "a,,b" gives a and b, and an empty text gives an empty list.
std::vector<std::string> VerificationRecord::brokenPackList() const {
    std::vector<std::string> packs;
    std::size_t start = 0;
    // The loop also runs when start equals the size, so the last piece is read; find then gives
    // npos, end becomes the size, nothing is added, and start passes the size.
    while (start <= brokenPacks.size()) {
        const auto end = std::min(brokenPacks.find(',', start), brokenPacks.size());
        if (end > start) {
            packs.push_back(brokenPacks.substr(start, end - start));
        }
        start = end + 1;
    }
    return packs;
}

// As with RunRecord, the failure detail is redacted on the way in.
DrillRecord::DrillRecord(std::string id, std::string repositoryID,
                         std::optional<std::string> snapshotID, Date startedAt, Date finishedAt,
                         std::int64_t filesTested, std::int64_t filesMatched,
                         std::int64_t filesNoLongerOnDisk, std::int64_t filesMismatched,
                         std::int64_t bytesVerified, bool passed,
                         std::optional<std::string> failureDetail, bool repositoryDamaged,
                         std::optional<std::int64_t> filesChangedSinceBackup)
    : id(std::move(id)), repositoryID(std::move(repositoryID)), snapshotID(std::move(snapshotID)),
      startedAt(startedAt), finishedAt(finishedAt), filesTested(filesTested),
      filesMatched(filesMatched), filesNoLongerOnDisk(filesNoLongerOnDisk),
      filesMismatched(filesMismatched), bytesVerified(bytesVerified), passed(passed),
      failureDetail(redacted(failureDetail)), repositoryDamaged(repositoryDamaged),
      filesChangedSinceBackup(filesChangedSinceBackup) {}

double DrillRecord::duration() const {
    return secondsBetween(startedAt, finishedAt);
}

// Start and finish are both the start time and every count is zero, with the outcome interrupted,
// which lastEndedRunQuery passes over.
RunRecord OpenRunRecord::interruptedRecord() const {
    // It had been let through the run queue and begun its first attempt.
    return RunRecord(id, repositoryID, sourceSetID, kind, RunOutcome::interrupted, startedAt,
                     startedAt, std::nullopt, 0, 0, 0, 0, 0, 0, false, std::nullopt, std::nullopt,
                     1);
}

// The message is redacted here; from_json assigns it directly.
LogEntry::LogEntry(std::string id, Date at, LogLevel level, std::string category,
                   std::string_view message, std::optional<std::string> repositoryID)
    : id(std::move(id)), at(at), level(level), category(std::move(category)),
      message(Redactor::redact(message)), repositoryID(std::move(repositoryID)) {}

void to_json(Json& out, RunKind kind) {
    out = std::string(rawValue(kind));
}

void from_json(const Json& in, RunKind& kind) {
    kind = decodeCase<RunKind>(in, "RunKind");
}

void to_json(Json& out, RunOutcome outcome) {
    out = std::string(rawValue(outcome));
}

// Besides the table's texts, "canceled" is also read as RunOutcome::canceled, while to_json always
// writes the table's text.
void from_json(const Json& in, RunOutcome& outcome) {
    const auto text = json::string(in);
    if (text == "canceled") {
        outcome = RunOutcome::canceled;
    } else if (const auto value = fromRawValue<RunOutcome>(text)) {
        outcome = *value;
    } else {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "unknown outcome " + text);
    }
}

void to_json(Json& out, LogLevel level) {
    out = std::string(rawValue(level));
}

void from_json(const Json& in, LogLevel& level) {
    level = decodeCase<LogLevel>(in, "LogLevel");
}

// Dates are written as history-date text so they read back through parseHistoryDate, and the four
// optional strings are written only when present.
void to_json(Json& out, const RunRecord& record) {
    out = Json{
        {"id", record.id},
        {"repositoryID", record.repositoryID},
        {"kind", record.kind},
        {"outcome", record.outcome},
        {"startedAt", formatHistoryDate(record.startedAt)},
        {"finishedAt", formatHistoryDate(record.finishedAt)},
        {"bytesProcessed", record.bytesProcessed},
        {"bytesAdded", record.bytesAdded},
        {"filesNew", record.filesNew},
        {"filesChanged", record.filesChanged},
        {"filesUnmodified", record.filesUnmodified},
        {"omittedItemCount", record.omittedItemCount},
        {"usedSnapshot", record.usedSnapshot},
        {"attemptCount", record.attemptCount},
    };
    putOptional(out, "sourceSetID", record.sourceSetID);
    putOptional(out, "snapshotID", record.snapshotID);
    putOptional(out, "errorCode", record.errorCode);
    putOptional(out, "errorDetail", record.errorDetail);
}

// Each required key goes through the json helpers, the kind and outcome through the from_json
// functions above, and the dates through decodeDate, which raises DecodingError on a bad text.
void from_json(const Json& in, RunRecord& record) {
    record.id = json::string(in, "id");
    record.repositoryID = json::string(in, "repositoryID");
    record.sourceSetID = json::optionalString(in, "sourceSetID");
    record.kind = json::member(in, "kind").get<RunKind>();
    record.outcome = json::member(in, "outcome").get<RunOutcome>();
    record.startedAt = decodeDate(in, "startedAt");
    record.finishedAt = decodeDate(in, "finishedAt");
    record.snapshotID = json::optionalString(in, "snapshotID");
    record.bytesProcessed = json::integer(in, "bytesProcessed");
    record.bytesAdded = json::integer(in, "bytesAdded");
    record.filesNew = json::integer(in, "filesNew");
    record.filesChanged = json::integer(in, "filesChanged");
    record.filesUnmodified = json::integer(in, "filesUnmodified");
    record.omittedItemCount = json::integer(in, "omittedItemCount");
    record.usedSnapshot = json::boolean(in, "usedSnapshot");
    record.errorCode = json::optionalString(in, "errorCode");
    record.errorDetail = json::optionalString(in, "errorDetail");
    record.attemptCount = json::integer(in, "attemptCount");
}

void to_json(Json& out, const VerificationRecord& record) {
    out = Json{
        {"id", record.id},
        {"repositoryID", record.repositoryID},
        {"kind", record.kind},
        {"startedAt", formatHistoryDate(record.startedAt)},
        {"finishedAt", formatHistoryDate(record.finishedAt)},
        {"errorCount", record.errorCount},
        {"brokenPacks", record.brokenPacks},
        {"passed", record.passed},
    };
    putOptional(out, "dataSubset", record.dataSubset);
}

void from_json(const Json& in, VerificationRecord& record) {
    record.id = json::string(in, "id");
    record.repositoryID = json::string(in, "repositoryID");
    record.kind = json::member(in, "kind").get<RunKind>();
    record.startedAt = decodeDate(in, "startedAt");
    record.finishedAt = decodeDate(in, "finishedAt");
    record.errorCount = json::integer(in, "errorCount");
    // Read back as the stored comma-joined text; brokenPackList splits it.
    record.brokenPacks = json::string(in, "brokenPacks");
    record.dataSubset = json::optionalString(in, "dataSubset");
    record.passed = json::boolean(in, "passed");
}

void to_json(Json& out, const DrillRecord& record) {
    out = Json{
        {"id", record.id},
        {"repositoryID", record.repositoryID},
        {"startedAt", formatHistoryDate(record.startedAt)},
        {"finishedAt", formatHistoryDate(record.finishedAt)},
        {"filesTested", record.filesTested},
        {"filesMatched", record.filesMatched},
        {"filesNoLongerOnDisk", record.filesNoLongerOnDisk},
        {"filesMismatched", record.filesMismatched},
        {"bytesVerified", record.bytesVerified},
        {"passed", record.passed},
    };
    putOptional(out, "snapshotID", record.snapshotID);
    putOptional(out, "failureDetail", record.failureDetail);
    // Written only when set, so that the records of every drill before it read the same.
    if (record.repositoryDamaged) {
        out["repositoryDamaged"] = true;
    }
    if (record.filesChangedSinceBackup) {
        out["filesChangedSinceBackup"] = *record.filesChangedSinceBackup;
    }
}

void from_json(const Json& in, DrillRecord& record) {
    record.id = json::string(in, "id");
    record.repositoryID = json::string(in, "repositoryID");
    record.snapshotID = json::optionalString(in, "snapshotID");
    record.startedAt = decodeDate(in, "startedAt");
    record.finishedAt = decodeDate(in, "finishedAt");
    record.filesTested = json::integer(in, "filesTested");
    record.filesMatched = json::integer(in, "filesMatched");
    record.filesNoLongerOnDisk = json::integer(in, "filesNoLongerOnDisk");
    record.filesMismatched = json::integer(in, "filesMismatched");
    record.bytesVerified = json::integer(in, "bytesVerified");
    record.passed = json::boolean(in, "passed");
    record.failureDetail = json::optionalString(in, "failureDetail");
    // A missing key reads as false, the same as a drill written without it.
    record.repositoryDamaged =
        in.contains("repositoryDamaged") && json::boolean(in, "repositoryDamaged");
    // Left empty when the key is missing, which is how to_json writes an unset count.
    record.filesChangedSinceBackup = json::optionalInteger(in, "filesChangedSinceBackup");
}

void to_json(Json& out, const LogEntry& entry) {
    out = Json{
        {"id", entry.id},           {"at", formatHistoryDate(entry.at)},
        {"level", entry.level},     {"category", entry.category},
        {"message", entry.message},
    };
    putOptional(out, "repositoryID", entry.repositoryID);
}

void from_json(const Json& in, LogEntry& entry) {
    entry.id = json::string(in, "id");
    entry.at = decodeDate(in, "at");
    entry.level = json::member(in, "level").get<LogLevel>();
    entry.category = json::string(in, "category");
    // The message is taken as stored, without another pass through Redactor.
    entry.message = json::string(in, "message");
    entry.repositoryID = json::optionalString(in, "repositoryID");
}

} // namespace stowlark
