#include "core/history/ActivitySentences.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace stowlark {

std::string RepositoryActivity::label() const {
    if (const auto* checking = get_if<Checking>()) {
        if (checking->all) {
            return "Reading all stored data back…";
        }
        return checking->deep ? "Reading data back from the vault…" : "Checking the vault…";
    }
    if (get_if<BackingUp>()) {
        return "Backing up…";
    }
    return "Testing a restore…";
}

ActivityOutcome ActivityOutcome::forCheck(const VerificationRecord& check, Date now) {
    const RunVerdict verdict = verdictOf(check);
    if (check.passed) {
        if (check.dataSubset == "100%") {
            return {"Read all stored data back — all of it verified.", verdict, now};
        }
        if (check.dataSubset) {
            return {"Read " + *check.dataSubset + " of the stored data back — all of it verified.",
                    verdict, now};
        }
        return {"Checked the vault — every file it refers to is present.", verdict, now};
    }
    const auto problems = std::max<std::int64_t>(
        check.errorCount, static_cast<std::int64_t>(check.brokenPackList().size()));
    const auto sentence = problems >= 2
                              ? fmt::format("The check found {} problems in the vault.", problems)
                              : std::string("The check found 1 problem in the vault.");
    return {sentence, verdict, now};
}

ActivityOutcome ActivityOutcome::forDrill(const DrillRecord& drill, Date now) {
    const RunVerdict verdict = verdictOf(drill);
    if (drill.passed) {
        return {fmt::format("{} of {} test files restored and matched.", drill.filesMatched,
                            drill.filesTested),
                verdict, now};
    }
    // A drill that tested nothing says so before any count, which could only read "of 0". One
    // that compared no file, or met damaged data, says why in its own sentence: no snapshot
    // yet, a destination out of reach, damage restic found while reading it back.
    if (drill.filesTested == 0) {
        return {
            drill.failureDetail.value_or("Nothing could be tested — the backup contains no files."),
            verdict, now};
    }
    if (drill.filesMismatched != 0) {
        return {fmt::format("{} of {} test files did not restore correctly.", drill.filesMismatched,
                            drill.filesTested),
                verdict, now};
    }
    if (drill.repositoryDamaged && drill.failureDetail) {
        return {*drill.failureDetail, verdict, now};
    }
    return {fmt::format("Restored {} test files, but none of the originals still exist on this "
                        "computer to compare against.",
                        drill.filesTested),
            verdict, now};
}

} // namespace stowlark
