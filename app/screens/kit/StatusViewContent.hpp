#pragma once

#include "app/screens/kit/VerdictMark.hpp"
#include "core/history/ActivitySentences.hpp"
#include "core/model/Repository.hpp"
#include "core/system/Date.hpp"
#include "orchestration/progress/OperationProgress.hpp"
#include "proof/health/HealthAssessment.hpp"

#include <QString>
#include <QStringList>
#include <optional>

namespace stowlark {

/// HealthBadgeContent is what a health badge shows and what a screen reader reads for it.
struct HealthBadgeContent {
    QString symbol;
    /// title is the state's name, absent when the badge shows its symbol alone.
    std::optional<QString> title;
    /// accessibleLabel is "Status: " and the state's name, also without a title.
    QString accessibleLabel;

    bool operator==(const HealthBadgeContent&) const = default;
};

HealthBadgeContent healthBadgeContent(HealthState state, bool showsLabel);

/// ActivityRowContent is what a destination's activity row shows: a running activity, the
/// outcome of its last check or drill, or nothing.
struct ActivityRowContent {
    enum class Kind { nothing, running, outcome };
    Kind kind = Kind::nothing;
    /// sentence is the activity's sentence or the outcome's.
    QString sentence;
    /// mark marks the outcome's verdict.
    VerdictMark mark;
    /// when is the outcome's time relative to now.
    QString when;
    QString accessibleLabel;
    /// yieldsToProgress: the row gives way to a running backup's progress where a screen shows
    /// it, since it tells no run or a backup going its way; a backup being stopped or held up
    /// says so instead.
    bool yieldsToProgress = false;

    bool operator==(const ActivityRowContent&) const = default;
};

/// activityRowContent is what every screen that tells a destination's run shows of it: a
/// running activity whatever the outcome holds, else the outcome. A backup being stopped shows
/// "Stopping…"; one under way that the assessment tells is held up
/// (HealthAssessment::heldUpBackup) shows why in place of "Backing up…".
ActivityRowContent activityRowContent(const std::optional<RepositoryActivity>& activity,
                                      const std::optional<ActivityOutcome>& outcome, Date now,
                                      const std::optional<HealthAssessment>& assessment);

/// ProgressBlockContent is the progress of a running backup as a destination card shows it.
struct ProgressBlockContent {
    double fraction = 0;
    /// percentage, throughput and timeRemaining make the line under the bar.
    QString percentage;
    QString throughput;
    QString timeRemaining;
    /// lineParts is that line as shown, separators included: the time left and its dot only
    /// when there is an estimate, so that the line never ends in a dot.
    QStringList lineParts;
    std::optional<QString> currentItem;
    QString accessibleLabel;
    QString accessibleValue;

    bool operator==(const ProgressBlockContent&) const = default;
};

ProgressBlockContent progressBlockContent(const OperationProgress& progress,
                                          const QString& repositoryName);

/// DestinationCardInputs are the eight values a destination card is made from.
struct DestinationCardInputs {
    Repository repository{};
    std::optional<HealthAssessment> assessment{};
    std::optional<OperationProgress> progress{};
    bool isRunning = false;
    std::optional<Date> lastBackup{};
    bool showsHeadline = true;
    std::optional<RepositoryActivity> activity{};
    std::optional<ActivityOutcome> outcome{};
};

/// DestinationCardContent is what a destination card shows, decided without widgets.
struct DestinationCardContent {
    /// LowerPart is what fills the card below its header: the first that applies.
    enum class LowerPart { nothing, progress, activity, headline };

    /// state is the assessment's, or attention without one.
    HealthState state = HealthState::attention;
    QString symbol;
    QString chipTitle;
    QString name;
    QString kindLabel;
    /// lastBackup is the relative time of the last backup, absent without one.
    std::optional<QString> lastBackup;
    LowerPart lowerPart = LowerPart::nothing;
    std::optional<ProgressBlockContent> progress;
    ActivityRowContent activity;
    QString headline;
    /// accessibleLabel reads the whole card as one element.
    QString accessibleLabel;

    bool operator==(const DestinationCardContent&) const = default;
};

DestinationCardContent destinationCardContent(const DestinationCardInputs& inputs, Date now);

/// FindingRowContent is one health finding as its row shows it.
struct FindingRowContent {
    QString symbol;
    HealthState severity = HealthState::attention;
    QString message;
    /// suggestion is absent when the finding's suggestion is empty.
    std::optional<QString> suggestion;
    QString accessibleLabel;
    /// accessibleHint is the suggestion, empty when there is none.
    QString accessibleHint;

    bool operator==(const FindingRowContent&) const = default;
};

FindingRowContent findingRowContent(const HealthFinding& finding);

/// middleDot separates the parts of a subtitle or progress line.
QString middleDot();

} // namespace stowlark
