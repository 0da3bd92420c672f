/*
 * Turns a destination's stored history and settings into what the Proof screen shows and what its
 * report contains. proofEntries gathers runs, checks and drills from HistoryStore, and
 * proofEntryRow turns each resulting entry into a row. proofReportContext and writeProofReport
 * then compose the PDF from those same entries and save it. The sentence functions choose their
 * wording from the model state or from the destination's flags.
 */
#include "app/screens/proof/ProofContent.hpp"

#include "app/model/BackupRoutes.hpp"
#include "app/model/HistoryReading.hpp"
#include "app/screens/kit/ExportedFile.hpp"
#include "app/screens/kit/ShownRun.hpp"
#include "app/screens/kit/StatusViewContent.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/Hostname.hpp"
#include "proof/health/HealthInputsReading.hpp"

#include <algorithm>

namespace stowlark {

namespace {

// Each limit bounds only its own query: runs recovered from checks are appended afterwards, so the
// runs passed on can number up to 30 + 24.
constexpr std::int64_t runLimit = 30;
constexpr std::int64_t verificationLimit = 24;
constexpr std::int64_t drillLimit = 24;

} // namespace

// A selection that names no configured destination, such as one since removed, falls through to
// the first destination rather than to nothing.
std::optional<Repository> currentRepository(const std::vector<Repository>& repositories,
                                            const std::optional<RepositoryID>& selected) {
    if (selected) {
        for (const Repository& repository : repositories) {
            if (repository.id == *selected) {
                return repository;
            }
        }
    }
    if (repositories.empty()) {
        return std::nullopt;
    }
    return repositories.front();
}

std::vector<ProofReport::Entry> proofEntries(const HistoryStore& history,
                                             const RepositoryID& repository) {
    auto runs = orEmpty([&] { return history.recentRuns(runLimit, repository); });
    // A failed check kept before checks that could not run had runs of their own is listed as
    // the run it was, once: a run of its kind kept for the same attempt stands for it.
    std::vector<VerificationRecord> checks;
    for (auto& check :
         orEmpty([&] { return history.verifications(repository, verificationLimit); })) {
        // A check that comes back with no stored not-run record is kept as a check; one that does
        // is kept only as a run, or dropped.
        auto notRun = storedNotRun(history, check, repository);
        if (!notRun) {
            checks.push_back(std::move(check));
        } else if (std::none_of(runs.begin(), runs.end(), [&](const RunRecord& run) {
                       return run.kind == notRun->kind && !(run.finishedAt < notRun->startedAt) &&
                              !(notRun->finishedAt < run.startedAt);
                   })) {
            runs.push_back(std::move(*notRun));
        }
    }
    // shownRun is applied only after the overlap test, so that test compares the records as
    // stored, and the recovered runs pass through it too.
    for (RunRecord& run : runs) {
        run = shownRun(std::move(run));
    }
    const auto drills = orEmpty([&] { return history.drills(repository, drillLimit); });
    return ProofReport::entries(runs, checks, drills);
}

ProofEntryRow proofEntryRow(const ProofReport::Entry& entry) {
    ProofEntryRow row;
    row.mark = verdictMark(entry.verdict, QStringLiteral("checkmark.seal.fill"),
                           QStringLiteral("xmark.seal.fill"));
    row.sentence = QString::fromStdString(entry.sentence);
    row.accessibleLabel = verdictWord(entry.verdict) + QStringLiteral(". ") +
                          QString::fromStdString(ProofReport::spokenSentence(entry));
    return row;
}

QString proofReportFileName(const Repository& repository) {
    return QStringLiteral("Backup verification — ") + QString::fromStdString(repository.name) +
           QStringLiteral(".pdf");
}

ProofReport::Context proofReportContext(const Repository& repository,
                                        const HealthAssessment& assessment,
                                        std::vector<ProofReport::Entry> entries, Date now) {
    return ProofReport::Context{
        .repositoryName = repository.name,
        .backendKind = repository.backend.kindName(),
        .resticLocation = repository.backend.resticLocation(),
        .hostname = Hostname::current(),
        .assessment = assessment,
        .entries = std::move(entries),
        .generatedAt = now,
    };
}

QString writeProofReport(const ProofReport::Context& context, const std::filesystem::path& file,
                         const ProofReportComposer& compose) {
    // The same sentence is handed to saveExportedFile, so a failure to compose and a failure to
    // write read alike.
    const QString failure = QStringLiteral("Could not save the report.");
    std::vector<std::uint8_t> pdf;
    // Only exceptions derived from std::exception are caught here.
    try {
        pdf = compose(context);
    } catch (const std::exception&) {
        return failure;
    }
    // The view borrows pdf's bytes without copying them; pdf lives until this return completes.
    return saveExportedFile(std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()),
                            file, failure);
}

QString nothingCheckedSentence(const AppModelState& state, const Repository& repository) {
    const QString nothing = QStringLiteral("Nothing has been checked yet.");
    const QString name =
        QStringLiteral("“") + QString::fromStdString(repository.name) + QStringLiteral("”");
    // Checks run on schedule only on the backups this computer backs up into.
    if (!backsUpInto(state, repository.id)) {
        return nothing + QStringLiteral(" Stowlark checks on schedule only the backups it backs "
                                        "up into. Press Check the backup to check this one.");
    }
    // The first check follows this computer's first successful backup there.
    if (awaitsFolders(state, repository.id)) {
        return nothing + QStringLiteral(" No folder is chosen to back up into %1 yet: the first "
                                        "check follows this computer's first backup.")
                             .arg(name);
    }
    // This test comes after the two tests that need no history, and before lastBackupByRepository
    // is read, because until the history is read a missing entry there does not mean no backup has
    // happened.
    if (!state.historyRead) {
        return nothing;
    }
    if (!state.lastBackupByRepository.contains(repository.id)) {
        return nothing + QStringLiteral(" Waiting for this computer's first backup to %1: the "
                                        "first check follows it.")
                             .arg(name);
    }
    return nothing +
           QStringLiteral(" Stowlark runs the first check as soon as it can reach %1.").arg(name);
}

QString deepCheckDescription(bool networked, bool readsAllData) {
    if (!readsAllData) {
        return QStringLiteral("Reads a percentage of the stored data back and verifies it");
    }
    // networked matters only when all data is read; a partial read has one description wherever
    // the backup is.
    if (networked) {
        return QStringLiteral("Reads all stored data back over the network, since damage was "
                              "found here: it downloads the whole backup and can take hours");
    }
    return QStringLiteral("Reads all stored data back and verifies it, since damage was found "
                          "here");
}

} // namespace stowlark
