/*
 * Turns one destination's inputs into an assessment. assess gets the findings from healthFindings
 * in rule order and takes the most severe one as the state. It builds the headline from that
 * unsorted order, then sorts the findings by severity and adds the dates of the last backup, check
 * and drill. The headline must be built before the sort, because it depends on the rule order.
 */
#include "proof/health/HealthMonitor.hpp"

#include "core/history/ActivitySentences.hpp"
#include "core/text/Counted.hpp"
#include "proof/health/DurationPhrase.hpp"
#include "proof/health/HealthFindingRules.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace stowlark {

namespace {

// headline picks the sentence that sums up the assessment, from the findings in the order
// they were produced.
std::string headline(HealthState state, const std::vector<HealthFinding>& findings,
                     const HealthInputs& inputs, const ClockProviding& clock) {
    const auto name = fmt::format("“{}”", inputs.repositoryName);
    // A state above healthy can only come from some finding's severity. The headline is then the
    // message of the first finding at that severity, in rule order.
    if (state != HealthState::healthy) {
        const auto first = std::find_if(findings.begin(), findings.end(),
                                        [&](const auto& f) { return f.severity == state; });
        return first != findings.end() ? first->message : fmt::format("{} needs attention.", name);
    }
    std::string text;
    if (!inputs.backedUpFromHere) {
        text = fmt::format("{} is kept for restoring", name);
    } else if (!inputs.lastSuccessfulBackup) {
        return fmt::format("{} is set up and ready.", name);
    } else {
        text =
            fmt::format("{} backed up {} ago", name,
                        durationPhrase(secondsBetween(*inputs.lastSuccessfulBackup, clock.now())));
    }
    // A passed drill extends the sentence, e.g. "… backed up 3 hours ago, and … restored and
    // matched … ago." Any clause about files not compared follows as its own sentence.
    if (const auto& drill = inputs.lastDrill; drill && drill->passed) {
        text += fmt::format(", and {} restored and matched {} ago",
                            countedPart(drill->filesMatched, drill->filesTested, "test file"),
                            durationPhrase(secondsBetween(drill->finishedAt, clock.now())));
        if (const auto others = notComparedClause(*drill); !others.empty()) {
            text += ". " + others;
        }
    }
    return text + ".";
}

// lastVerification is the later finish of the structure check and the data check. Drills do not
// count here. It is absent when neither check is on record.
std::optional<Date> lastVerification(const HealthInputs& inputs) {
    std::optional<Date> latest;
    for (const auto* check : {&inputs.lastStructureCheck, &inputs.lastDataCheck}) {
        if (*check && (!latest || (*check)->finishedAt > *latest)) {
            latest = (*check)->finishedAt;
        }
    }
    return latest;
}

} // namespace

HealthMonitor::HealthMonitor(std::shared_ptr<ClockProviding> clock) : clock_(std::move(clock)) {}

HealthAssessment HealthMonitor::assess(const HealthInputs& inputs) const {
    auto findings = healthFindings(inputs, *clock_);
    auto state = HealthState::healthy;
    // The maximum works because HealthState values compare by raw value, so the worst severity
    // wins and healthy stays when there are no findings.
    for (const auto& finding : findings) {
        state = std::max(state, finding.severity);
    }
    auto sentence = headline(state, findings, inputs, *clock_);
    // The sort is descending by severity. Being stable, it keeps rule order among findings of
    // equal severity.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const auto& a, const auto& b) { return a.severity > b.severity; });
    return HealthAssessment{
        .state = state,
        .headline = std::move(sentence),
        .findings = std::move(findings),
        .lastSuccessfulBackup = inputs.lastSuccessfulBackup,
        .lastVerification = lastVerification(inputs),
        .lastDrill = inputs.lastDrill ? std::optional(inputs.lastDrill->finishedAt) : std::nullopt,
    };
}

} // namespace stowlark
