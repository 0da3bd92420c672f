#pragma once

#include "app/model/AppModelState.hpp"
#include "app/screens/kit/VerdictMark.hpp"
#include "core/system/Date.hpp"
#include "setup/documents/ProofReport.hpp"

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace stowlark {

class HistoryStore;

/// currentRepository is the destination the Proof screen shows: the selected one while it is
/// configured, else the first; nothing without destinations.
std::optional<Repository> currentRepository(const std::vector<Repository>& repositories,
                                            const std::optional<RepositoryID>& selected);

/// proofEntries are a destination's newest 30 runs, 24 checks and 24 drills as entries, newest
/// first; a failed check kept before checks that could not run had runs of their own is the
/// run it was (see storedNotRun). A query that fails leaves its part out.
std::vector<ProofReport::Entry> proofEntries(const HistoryStore& history,
                                             const RepositoryID& repository);

/// ProofEntryRow is one entry as its row shows it: its verdict's mark (a passed or failed seal,
/// or the neutral mark of a run that reached no verdict) and the sentence.
struct ProofEntryRow {
    VerdictMark mark;
    QString sentence;
    /// accessibleLabel is the verdict's word, ". " and the sentence, which then tells the
    /// verdict no second time.
    QString accessibleLabel;

    bool operator==(const ProofEntryRow&) const = default;
};

ProofEntryRow proofEntryRow(const ProofReport::Entry& entry);

/// nothingCheckedSentence is what the list says while nothing of the destination has been
/// checked: when its first check runs. Checks run on schedule only once this computer has
/// backed up into it, so one kept for restoring is checked only when asked, and one waiting
/// for its folders or its first backup says that it waits for that.
QString nothingCheckedSentence(const AppModelState& state, const Repository& repository);

/// deepCheckDescription is what the Deep check button says it does: read a percentage of the
/// stored data back, or all of it where damage was found, which over a network it says is
/// large before it starts.
QString deepCheckDescription(bool networked, bool readsAllData);

/// proofReportFileName is the name the save dialog proposes for a destination's report.
QString proofReportFileName(const Repository& repository);

/// proofReportContext is what a destination's report prints, generated now.
ProofReport::Context proofReportContext(const Repository& repository,
                                        const HealthAssessment& assessment,
                                        std::vector<ProofReport::Entry> entries, Date now);

/// ProofReportComposer makes a report's PDF; it throws when it cannot.
using ProofReportComposer = std::function<std::vector<std::uint8_t>(const ProofReport::Context&)>;

/// writeProofReport composes the report and writes it to the chosen file, readable by its owner
/// alone; returns the message to show: "Saved to " and the file's name, or "Could not save the
/// report." when composing or writing failed. Never throws.
QString writeProofReport(const ProofReport::Context& context, const std::filesystem::path& file,
                         const ProofReportComposer& compose = ProofReport::pdf);

} // namespace stowlark
