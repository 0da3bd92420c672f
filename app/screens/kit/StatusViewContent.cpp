/*
 * Turns health, activity and progress values into the strings, symbols and choices status widgets
 * show and screen readers read, without building any widget. destinationCardContent is the main
 * path: it fills the card's header, then asks activityRowContent and, when a backup runs and the
 * row gives way, progressBlockContent, picking one lower part and adding each shown piece to a
 * single spoken label. healthBadgeContent and findingRowContent turn a lone state or finding into
 * a badge or row. Every result is a plain struct compared by value.
 */
#include "app/screens/kit/StatusViewContent.hpp"

#include "core/text/RelativeTime.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"

#include <QStringList>

namespace stowlark {

namespace {
// The length is passed along, so the view need not end in a null character.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}
} // namespace

QString middleDot() {
    return QStringLiteral("\u00B7");
}

HealthBadgeContent healthBadgeContent(HealthState state, bool showsLabel) {
    const QString name = text(displayName(state));
    HealthBadgeContent content;
    content.symbol = text(symbolName(state));
    if (showsLabel) {
        content.title = name;
    }
    // The spoken label names the state even when showsLabel is false and the badge shows its
    // symbol alone.
    content.accessibleLabel = QStringLiteral("Status: ") + name;
    return content;
}

ActivityRowContent activityRowContent(const std::optional<RepositoryActivity>& activity,
                                      const std::optional<ActivityOutcome>& outcome, Date now,
                                      const std::optional<HealthAssessment>& assessment) {
    ActivityRowContent content;
    // Stop asked for is the news on a held-up backup too: its finding stays in the list.
    const bool backingUp = activity && activity->get_if<RepositoryActivity::BackingUp>() &&
                           !activity->isStoppingBackup();
    const auto* heldUp = backingUp && assessment ? assessment->heldUpBackup() : nullptr;
    // A running activity wins over any outcome, whatever that outcome holds.
    if (activity) {
        content.kind = ActivityRowContent::Kind::running;
        content.sentence = QString::fromStdString(heldUp ? heldUp->message : activity->label());
        content.accessibleLabel = content.sentence;
    } else if (outcome) {
        content.kind = ActivityRowContent::Kind::outcome;
        content.sentence = QString::fromStdString(outcome->sentence);
        content.mark = verdictMark(outcome->verdict, QStringLiteral("checkmark.circle.fill"),
                                   QStringLiteral("xmark.octagon.fill"));
        content.when = QString::fromStdString(RelativeTime::compactAgo(outcome->at, now));
        content.accessibleLabel =
            verdictWord(outcome->verdict) + QStringLiteral(": ") + content.sentence;
    }
    // True with nothing running, or for a backup under way that is not held up; false for any
    // other activity, a stopping backup or a held-up one.
    content.yieldsToProgress = !activity || (backingUp && heldUp == nullptr);
    return content;
}

ProgressBlockContent progressBlockContent(const OperationProgress& progress,
                                          const QString& repositoryName) {
    ProgressBlockContent content;
    content.fraction = progress.fractionComplete;
    content.percentage =
        QString::fromStdString(ProgressFormatter::percentage(progress.fractionComplete));
    content.throughput = QString::fromStdString(ProgressFormatter::throughput(progress.throughput));
    content.timeRemaining =
        QString::fromStdString(ProgressFormatter::timeRemaining(progress.estimatedTimeRemaining));
    // Gives, say, percentage, dot, throughput; the second dot and the time come only when
    // timeRemaining is not empty.
    content.lineParts = {content.percentage, middleDot(), content.throughput};
    if (!content.timeRemaining.isEmpty()) {
        content.lineParts << middleDot() << content.timeRemaining;
    }
    if (progress.currentItem) {
        content.currentItem = QString::fromStdString(*progress.currentItem);
    }
    content.accessibleLabel = QStringLiteral("Backing up ") + repositoryName;
    content.accessibleValue = content.percentage + QStringLiteral(" complete");
    return content;
}

DestinationCardContent destinationCardContent(const DestinationCardInputs& inputs, Date now) {
    DestinationCardContent content;
    // Without an assessment the card shows the attention state.
    content.state = inputs.assessment ? inputs.assessment->state : HealthState::attention;
    content.symbol = text(symbolName(content.state));
    content.chipTitle = text(displayName(content.state));
    content.name = QString::fromStdString(inputs.repository.name);
    content.kindLabel = QString::fromStdString(inputs.repository.backend.kindName());
    if (inputs.lastBackup) {
        content.lastBackup =
            QString::fromStdString(RelativeTime::compactAgo(*inputs.lastBackup, now));
    }

    // The spoken label reads name, kind, last backup if any and chip title, then whichever lower
    // part is chosen below.
    QStringList spoken{content.name, content.kindLabel};
    if (content.lastBackup) {
        spoken << *content.lastBackup;
    }
    spoken << content.chipTitle;

    // The row decides: a backup held up or being stopped tells so rather than a progress that
    // stands still.
    const auto activity =
        activityRowContent(inputs.activity, inputs.outcome, now, inputs.assessment);
    // Progress needs all three: a run, progress values and a row that yields; else any activity
    // row; else the headline, only when wanted and assessed; else the lower part stays nothing.
    if (inputs.isRunning && inputs.progress && activity.yieldsToProgress) {
        content.lowerPart = DestinationCardContent::LowerPart::progress;
        content.progress = progressBlockContent(*inputs.progress, content.name);
        spoken << content.progress->accessibleLabel << content.progress->accessibleValue;
    } else if (activity.kind != ActivityRowContent::Kind::nothing) {
        content.lowerPart = DestinationCardContent::LowerPart::activity;
        content.activity = activity;
        spoken << content.activity.accessibleLabel;
    } else if (inputs.showsHeadline && inputs.assessment) {
        content.lowerPart = DestinationCardContent::LowerPart::headline;
        content.headline = QString::fromStdString(inputs.assessment->headline);
        spoken << content.headline;
    }
    content.accessibleLabel = spoken.join(QStringLiteral(", "));
    return content;
}

FindingRowContent findingRowContent(const HealthFinding& finding) {
    FindingRowContent content;
    content.symbol = text(symbolName(finding.severity));
    content.severity = finding.severity;
    content.message = QString::fromStdString(finding.message);
    // An empty suggestion leaves suggestion absent and accessibleHint empty.
    if (!finding.suggestion.empty()) {
        content.suggestion = QString::fromStdString(finding.suggestion);
        content.accessibleHint = *content.suggestion;
    }
    content.accessibleLabel =
        text(displayName(finding.severity)) + QStringLiteral(": ") + content.message;
    return content;
}

} // namespace stowlark
