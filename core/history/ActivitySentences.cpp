/*
 * Turns restore-drill and check records into one-sentence outcomes with their verdicts, and labels
 * an activity in progress. forDrill tries its cases in a fixed order. It uses notComparedClause
 * for passing drills and nothingComparedReason when nothing was compared. Both split the
 * uncompared files with changedAndGone and choose singular or plural wording from the counts.
 */
#include "core/history/ActivitySentences.hpp"

#include "core/text/Counted.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace stowlark {

namespace {

// changedAndGone splits the files a drill did not compare into those whose original changed
// since the backup and those whose original is gone.
std::pair<std::int64_t, std::int64_t> changedAndGone(const DrillRecord& drill) {
    // A missing changed count reads as 0, and clamping keeps the split consistent: 5 uncompared
    // with 7 changed gives 5 changed and 0 gone. std::clamp needs filesNoLongerOnDisk to be at
    // least 0.
    const auto changed = std::clamp<std::int64_t>(drill.filesChangedSinceBackup.value_or(0), 0,
                                                  drill.filesNoLongerOnDisk);
    return {changed, drill.filesNoLongerOnDisk - changed};
}

std::string noLongerExist(std::int64_t count) {
    return count == 1 ? "1 no longer exists on it" : fmt::format("{} no longer exist on it", count);
}

} // namespace

std::string notComparedClause(const DrillRecord& drill) {
    const auto total = drill.filesNoLongerOnDisk;
    // A total of zero or less gives an empty clause, which forDrill checks for before appending.
    if (total <= 0) {
        return {};
    }
    // One file's original, or several files' originals: the verbs agree with them.
    const bool one = total == 1;
    const auto original = one ? "the original" : "their originals";
    const auto has = one ? "has" : "have";
    if (!drill.filesChangedSinceBackup) {
        return fmt::format("{} more could not be compared because {} {} changed since the backup "
                           "or no longer {} on this computer",
                           total, original, has, one ? "exists" : "exist");
    }
    // With 5 uncompared and 2 changed, this reaches the last sentence: "5 more could not be
    // compared: 2 had changed on this computer since the backup, and 3 no longer exist on it".
    const auto [changed, gone] = changedAndGone(drill);
    if (changed == 0) {
        return fmt::format("{} more could not be compared because {} no longer {} on this "
                           "computer",
                           total, original, one ? "exists" : "exist");
    }
    if (gone == 0) {
        return fmt::format("{} more could not be compared because {} {} changed on this computer "
                           "since the backup",
                           total, original, has);
    }
    return fmt::format("{} more could not be compared: {} had changed on this computer since the "
                       "backup, and {}",
                       total, changed, noLongerExist(gone));
}

std::string nothingComparedReason(const DrillRecord& drill) {
    // changed is 0 both when no changed count was recorded and when filesNoLongerOnDisk is 0,
    // because the clamp caps it there.
    const auto [changed, gone] = changedAndGone(drill);
    if (changed == 0) {
        return "none of the files it chose still exist on this computer";
    }
    if (gone == 0) {
        return "every file it chose has changed on this computer since the backup";
    }
    return fmt::format("of the files it chose, {} had changed on this computer since the backup, "
                       "and {}",
                       changed, noLongerExist(gone));
}

std::string RepositoryActivity::label() const {
    // all is tested before deep; checking() sets all only together with deep.
    if (const auto* checking = get_if<Checking>()) {
        if (checking->all) {
            return "Reading all stored data back…";
        }
        return checking->deep ? "Reading data back from the vault…" : "Checking the vault…";
    }
    if (const auto* backup = get_if<BackingUp>()) {
        return backup->stopping ? "Stopping…" : "Backing up…";
    }
    // Anything that is neither checking nor backing up is a restore test.
    return "Testing a restore…";
}

ActivityOutcome ActivityOutcome::forCheck(const VerificationRecord& check, Date now) {
    const RunVerdict verdict = verdictOf(check);
    if (check.passed) {
        // Comparing the optional to "100%" is true only when a subset was recorded with exactly
        // that text. With no subset, the sentence reports only that referenced files are present.
        if (check.dataSubset == "100%") {
            return {"Read all stored data back — all of it verified.", verdict, now};
        }
        if (check.dataSubset) {
            return {"Read " + *check.dataSubset + " of the stored data back — all of it verified.",
                    verdict, now};
        }
        return {"Checked the vault — every file it refers to is present.", verdict, now};
    }
    // A failed check reports at least one problem: the larger of the error count and the broken
    // pack count. Any total below 2 is worded as 1 problem.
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
        auto sentence =
            capitalized(countedPart(drill.filesMatched, drill.filesTested, "test file")) +
            " restored and matched.";
        if (const auto others = notComparedClause(drill); !others.empty()) {
            sentence += " " + others + ".";
        }
        return {std::move(sentence), verdict, now};
    }
    // A drill that tested nothing says so before any count, which could only read "of 0". One
    // that compared no file, or met damaged data, says why in its own sentence: no snapshot
    // yet, a destination out of reach, damage restic found while reading it back.
    if (drill.filesTested == 0) {
        // A recorded failureDetail takes the place of the default sentence.
        return {
            drill.failureDetail.value_or("Nothing could be tested — the backup contains no files."),
            verdict, now};
    }
    // Mismatches are reported before repository damage, so a drill with both reads as a restore
    // failure.
    if (drill.filesMismatched != 0) {
        return {capitalized(countedPart(drill.filesMismatched, drill.filesTested, "test file")) +
                    " did not restore correctly.",
                verdict, now};
    }
    // Damage without a detail falls through to the comparison sentences below.
    if (drill.repositoryDamaged && drill.failureDetail) {
        return {*drill.failureDetail, verdict, now};
    }
    // Any positive changed count leads to the detailed reason. Otherwise the sentence names only
    // missing originals.
    if (drill.filesChangedSinceBackup.value_or(0) > 0) {
        return {fmt::format("Restored {}, but nothing could be compared: {}.",
                            counted(drill.filesTested, "test file"), nothingComparedReason(drill)),
                verdict, now};
    }
    return {fmt::format("Restored {}, but none of the originals still exist on this "
                        "computer to compare against.",
                        counted(drill.filesTested, "test file")),
            verdict, now};
}

} // namespace stowlark
