#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/model/RawValue.hpp"
#include "core/system/Date.hpp"
#include "proof/health/HealthAssessment.hpp"
#include "setup/documents/PDFComposer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ProofReport turns one destination's history into evidence that its backups restore: one
/// dated, plain-English line per backup or restore run, repository check and restore drill,
/// and the backup verification report that prints them with the destination's health. It
/// holds no state; sentences never fail.
namespace ProofReport {

/// EntryKind is what an entry is about; its raw value is the case's name.
enum class EntryKind { backup, structureCheck, dataCheck, drill };

/// Entry is one dated line of the history, made from the record whose id it carries.
struct Entry {
    std::string id;
    /// date is when the operation finished.
    Date date;
    EntryKind kind = EntryKind::backup;
    RunVerdict verdict = RunVerdict::failed;
    std::string sentence;

    bool operator==(const Entry&) const = default;
};

/// Context is everything the report shows.
struct Context {
    std::string repositoryName;
    std::string backendKind;
    /// resticLocation is the repository's real location, printed unredacted.
    std::string resticLocation;
    std::string hostname;
    HealthAssessment assessment;
    /// entries are printed in this order.
    std::vector<Entry> entries;
    Date generatedAt;
};

/// entries makes one entry per record, newest first; entries that finished at the same
/// moment keep the order drills, checks, runs and their order within each list.
std::vector<Entry> entries(const std::vector<RunRecord>& runs,
                           const std::vector<VerificationRecord>& verifications,
                           const std::vector<DrillRecord>& drills);

/// sentence is a record's sentence, dated with the day it finished.
std::string sentence(const DrillRecord& drill);
std::string sentence(const VerificationRecord& verification);
std::string sentence(const RunRecord& run);

/// undatedSentence is a run's sentence without its date, for lists that show the date apart.
std::string undatedSentence(const RunRecord& run);

/// mark is the word the report prints before an entry's sentence: "PASS", "FAIL", "NOT RUN",
/// "STOPPED" or "INCONCLUSIVE".
std::string_view mark(RunVerdict verdict);

/// spokenSentence is an entry's sentence for a screen reader that has just said its verdict's
/// word: the sentence without the words that tell the verdict again ("FAILED", "could not run",
/// "was stopped", "was inconclusive").
std::string spokenSentence(const Entry& entry);

/// blocks are the report's contents.
std::vector<PDFComposer::Block> blocks(const Context& context);

/// pdf renders the report; throws PDFComposer::ComposerError.
std::vector<std::uint8_t> pdf(const Context& context);

} // namespace ProofReport

std::string_view rawValue(ProofReport::EntryKind kind);

template <>
std::optional<ProofReport::EntryKind> fromRawValue<ProofReport::EntryKind>(std::string_view text);

} // namespace stowlark
