// How the proof report and the screens tell an entry's verdict: the report's mark, and the
// sentence a screen reader hears after the verdict's word.
#include "setup/documents/ProofReport.hpp"

#include <array>

namespace stowlark::ProofReport {

namespace {

/// Telling is the words a sentence of a verdict tells it in, and what is heard in their place.
struct Telling {
    RunVerdict verdict;
    std::string_view phrase;
    std::string_view spoken;
};

// In the order tried: "FAILED with 2 errors." reads "found 2 errors.".
constexpr std::array<Telling, 6> tellings{{
    {RunVerdict::failed, " FAILED with ", " found "},
    {RunVerdict::failed, " FAILED. ", ". "},
    {RunVerdict::notRun, " could not run. ", ". "},
    {RunVerdict::stopped, " was stopped", ""},
    {RunVerdict::inconclusive, " was inconclusive. ", ". "},
    {RunVerdict::interrupted, " was interrupted", ""},
}};

} // namespace

std::string_view mark(RunVerdict verdict) {
    switch (verdict) {
    case RunVerdict::passed:
        return "PASS";
    case RunVerdict::failed:
        return "FAIL";
    case RunVerdict::notRun:
        return "NOT RUN";
    case RunVerdict::stopped:
        return "STOPPED";
    case RunVerdict::inconclusive:
        return "INCONCLUSIVE";
    case RunVerdict::interrupted:
        return "INTERRUPTED";
    }
    return {};
}

std::string spokenSentence(const Entry& entry) {
    std::string text = entry.sentence;
    for (const auto& telling : tellings) {
        if (telling.verdict != entry.verdict) {
            continue;
        }
        // The first is the sentence's own: a recorded detail after it is left as it stands.
        if (const auto at = text.find(telling.phrase); at != std::string::npos) {
            return text.replace(at, telling.phrase.size(), telling.spoken);
        }
    }
    return text;
}

} // namespace stowlark::ProofReport
