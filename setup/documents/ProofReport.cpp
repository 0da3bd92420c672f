/*
 * Builds the backup verification report. entries merges the three record lists into dated lines,
 * newest first. blocks arranges a Context, which carries those lines, into the composer's content
 * blocks, and pdf renders them with document metadata and a per-page footer. One name table
 * converts EntryKind to and from text in both directions.
 */
#include "setup/documents/ProofReport.hpp"

#include "setup/documents/DocumentDates.hpp"

#include <algorithm>
#include <array>

namespace stowlark {

namespace ProofReport {

namespace {

using Block = PDFComposer::Block;

} // namespace

std::vector<Entry> entries(const std::vector<RunRecord>& runs,
                           const std::vector<VerificationRecord>& verifications,
                           const std::vector<DrillRecord>& drills) {
    std::vector<Entry> made;
    // One entry per record, so the exact total is known before filling.
    made.reserve(runs.size() + verifications.size() + drills.size());
    // Drills, then checks, then runs: the stable sort below keeps this append order for entries
    // with equal dates, so reordering these loops changes how ties print.
    for (const auto& drill : drills) {
        made.push_back(
            {drill.id, drill.finishedAt, EntryKind::drill, verdictOf(drill), sentence(drill)});
    }
    for (const auto& check : verifications) {
        // Any check kind other than dataCheck is listed as a structure check.
        made.push_back(
            {check.id, check.finishedAt,
             check.kind == RunKind::dataCheck ? EntryKind::dataCheck : EntryKind::structureCheck,
             verdictOf(check), sentence(check)});
    }
    for (const auto& run : runs) {
        made.push_back({run.id, run.finishedAt, EntryKind::backup, verdictOf(run), sentence(run)});
    }
    // The comparison uses > so later dates come first; a drill and a run finishing at the same
    // moment stay drill first.
    std::stable_sort(made.begin(), made.end(),
                     [](const Entry& a, const Entry& b) { return a.date > b.date; });
    return made;
}

std::vector<Block> blocks(const Context& context) {
    std::vector<Block> made = {
        Block::title("Backup verification report"),
        Block::body(context.repositoryName + " — " + context.backendKind),
        Block::body("Computer: " + context.hostname),
        Block::body("Generated " + formatLongDateShortTime(context.generatedAt) +
                    " by Stowlark 1.0.0."),
        Block::rule(),
        Block::heading("Current status"),
        Block::body(std::string(displayName(context.assessment.state)) + ". " +
                    context.assessment.headline),
    };
    // Only the findings' messages: their suggestions are advice for the screen, not evidence.
    for (const auto& finding : context.assessment.findings) {
        made.push_back(Block::bullet(finding.message));
    }
    made.push_back(Block::heading("What was checked, and when"));
    made.push_back(Block::body(
        "Each line below is a test Stowlark ran on its own schedule. A restore test takes real "
        "files out of the backup, puts them back on this computer, and compares them byte for "
        "byte with the originals."));
    // An empty history still gets a sentence, so the section never stands bare under its heading.
    if (context.entries.empty()) {
        made.push_back(Block::body("No activity has been recorded yet."));
    }
    for (const auto& entry : context.entries) {
        // The composer adds its bullet sign in front, giving, for example, "•  PASS  " and then
        // the sentence.
        made.push_back(Block::bullet(std::string(mark(entry.verdict)) + "  " + entry.sentence));
    }
    made.push_back(Block::heading("About this backup"));
    made.push_back(Block::body(
        "The backup is stored as an encrypted restic repository. Its contents cannot be read "
        "without the repository password, which is held only by the owner of this computer."));
    // The location gets its own monospaced paragraph, which the composer indents and wraps inside
    // words when no word break fits.
    made.push_back(Block::monospaced(context.resticLocation));
    made.push_back(
        Block::body("This report is generated from Stowlark's own records of operations it "
                    "performed. It is not an audit and carries no warranty."));
    return made;
}

std::vector<std::uint8_t> pdf(const Context& context) {
    // The three strings fill the PDF title, author and subject; the footer string is followed by
    // each page's number.
    return PDFComposer::render(blocks(context),
                               {"Backup verification report — " + context.repositoryName,
                                "Stowlark", "Verification and restore-test history"},
                               "Stowlark verification report · " + context.repositoryName + " · " +
                                   context.hostname);
}

} // namespace ProofReport

namespace {

// A single table serves both rawValue and fromRawValue, so a kind and its name are always paired
// the same way.
constexpr std::array<std::pair<ProofReport::EntryKind, std::string_view>, 4> entryKindNames{{
    {ProofReport::EntryKind::backup, "backup"},
    {ProofReport::EntryKind::structureCheck, "structureCheck"},
    {ProofReport::EntryKind::dataCheck, "dataCheck"},
    {ProofReport::EntryKind::drill, "drill"},
}};

} // namespace

std::string_view rawValue(ProofReport::EntryKind kind) {
    for (const auto& [each, name] : entryKindNames) {
        if (each == kind) {
            return name;
        }
    }
    // A kind missing from the table gives an empty name.
    return {};
}

template <>
std::optional<ProofReport::EntryKind> fromRawValue<ProofReport::EntryKind>(std::string_view text) {
    for (const auto& [each, name] : entryKindNames) {
        // Matching is exact and case-sensitive; any other text gives nothing.
        if (name == text) {
            return each;
        }
    }
    return std::nullopt;
}

} // namespace stowlark
