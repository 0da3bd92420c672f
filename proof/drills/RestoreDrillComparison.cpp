/*
 * Judges one file restored by a restore drill against its live counterpart, and maps verdicts to
 * and from their stored names. compareFile digests the restored copy first and then the live file.
 * It reads the live file's modification time only to tell a changed original from a mismatch.
 */
#include "proof/drills/FileDigest.hpp"
#include "proof/drills/RestoreDrill.hpp"

#include <array>
#include <chrono>
#include <sys/stat.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// modificationDate is the file's modification time to the nanosecond, absent when it cannot
// be read.
std::optional<Date> modificationDate(const fs::path& file) {
    // A failing stat, as for a missing path, yields no date, and compareFile then judges a digest
    // difference as mismatched rather than changed.
    struct stat attributes {};
    if (::stat(file.c_str(), &attributes) != 0) {
        return std::nullopt;
    }
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(attributes.st_mtim.tv_sec) +
        std::chrono::nanoseconds(attributes.st_mtim.tv_nsec)));
}

// Verdicts in declaration order: fromRawValue searches this array, and allCases views it, which
// stays valid because the array lives for the whole program.
constexpr std::array verdicts{RestoreDrill::Verdict::matched, RestoreDrill::Verdict::mismatched,
                              RestoreDrill::Verdict::originalGone,
                              RestoreDrill::Verdict::originalChanged,
                              RestoreDrill::Verdict::notRestored};

} // namespace

RestoreDrill::FileOutcome RestoreDrill::compareFile(const ResticNode& node,
                                                    const fs::path& scratchFolder,
                                                    const LiveEquivalent& liveEquivalent) {
    // Starts as matched with the snapshot's size, or 0 when the node has none; each branch below
    // replaces only the verdict.
    FileOutcome outcome{node.path, Verdict::matched, node.size.value_or(0)};
    // This is string concatenation, not path operator/: appending an absolute stored path such as
    // /home/a/f.txt with / would replace the scratch folder, while concatenation keeps it as its
    // prefix.
    const auto restored = sha256Hex(fs::path(scratchFolder.string() + node.path));
    // A missing restored copy decides the verdict before the live file is looked at.
    if (!restored) {
        outcome.verdict = Verdict::notRestored;
        return outcome;
    }
    const fs::path live = liveEquivalent(node.path);
    std::error_code error;
    // A live file that exists but cannot be read in full could not be compared: that says
    // nothing about the backup, so it never counts as a mismatch.
    const auto original = fs::exists(live, error) ? sha256Hex(live) : std::nullopt;
    if (!original) {
        outcome.verdict = Verdict::originalGone;
    } else if (*original == *restored) {
        outcome.verdict = Verdict::matched;
    } else if (const auto modified = modificationDate(live);
               modified && node.mtime && *modified > *node.mtime) {
        // Only a strictly later live time counts as a change. With a snapshot time of 10:00 and a
        // live time of 10:05 the verdict is originalChanged; an equal time, or a missing time on
        // either side, falls through to mismatched.
        outcome.verdict = Verdict::originalChanged;
    } else {
        outcome.verdict = Verdict::mismatched;
    }
    return outcome;
}

std::string_view rawValue(RestoreDrill::Verdict verdict) {
    switch (verdict) {
    case RestoreDrill::Verdict::matched:
        return "matched";
    case RestoreDrill::Verdict::mismatched:
        return "mismatched";
    case RestoreDrill::Verdict::originalGone:
        return "originalGone";
    case RestoreDrill::Verdict::originalChanged:
        return "originalChanged";
    case RestoreDrill::Verdict::notRestored:
        return "notRestored";
    }
    // This is reached only for a value outside the declared cases, such as one cast from an
    // integer, which then reads as matched.
    return "matched";
}

// This is an exact match on the names rawValue produces; any other text gives no verdict.
template <> std::optional<RestoreDrill::Verdict> fromRawValue(std::string_view text) {
    for (const auto verdict : verdicts) {
        if (rawValue(verdict) == text) {
            return verdict;
        }
    }
    return std::nullopt;
}

template <> std::span<const RestoreDrill::Verdict> allCases() {
    return verdicts;
}

} // namespace stowlark
