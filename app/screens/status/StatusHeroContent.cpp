/*
 * Turns the model's state, the overall health, the headline, the protected byte count and the
 * current time into the status card's texts: its name, symbol, colour, accessible label, four
 * captioned metric tiles, and whether the access callout and the month timeline show. The tile
 * values come from helpers that give words such as "Never", "None" or "—" when there is nothing to
 * count.
 */
#include "app/screens/status/StatusHeroContent.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "core/text/RelativeTime.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"

#include <algorithm>

namespace stowlark {

namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The newest date across all destinations wins; with no recorded backup the tile reads "Never".
QString lastBackupValue(const std::unordered_map<RepositoryID, Date>& lastBackups, Date now) {
    if (lastBackups.empty()) {
        return QStringLiteral("Never");
    }
    const auto latest = std::max_element(
        lastBackups.begin(), lastBackups.end(),
        [](const auto& left, const auto& right) { return left.second < right.second; });
    return QString::fromStdString(RelativeTime::compactAgo(latest->second, now));
}

QString protectedValue(std::optional<std::int64_t> protectedBytes) {
    // An unknown byte count shows as a dash rather than zero.
    return protectedBytes ? QString::fromStdString(ProgressFormatter::bytes(*protectedBytes))
                          : QStringLiteral("—");
}

} // namespace

StatusHeroContent statusHeroContent(const AppModelState& model, HealthState overallState,
                                    const std::string& headline,
                                    std::optional<std::int64_t> protectedBytes, Date now) {
    StatusHeroContent content;
    content.state = overallState;
    content.name = text(displayName(overallState));
    content.symbol = text(symbolName(overallState));
    content.colour = tint(overallState);
    content.headline = QString::fromStdString(headline);
    content.accessibleLabel =
        QStringLiteral("Overall status: ") + content.name + QStringLiteral(". ") + content.headline;
    // The callout shows only when full disk access is known to be denied.
    content.showsAccessCallout = model.fullDiskAccess == FullDiskAccess::Status::denied;
    content.metrics = {
        {QStringLiteral("Last backup"), QStringLiteral("clock"),
         lastBackupValue(model.lastBackupByRepository, now)},
        {QStringLiteral("Protected"), QStringLiteral("shield.lefthalf.filled"),
         protectedValue(protectedBytes)},
        {QStringLiteral("Backup streak"), QStringLiteral("flame"),
         streakValue(model.timeline.currentStreak())},
        {QStringLiteral("Destinations"), QStringLiteral("externaldrive"),
         destinationsTileValue(model)},
    };
    // The timeline shows as soon as the history has any day.
    content.showsTimeline = !model.timeline.days().empty();
    return content;
}

QString destinationsTileValue(const AppModelState& model) {
    // Only configured destinations count: with three destinations, two of them assessed healthy
    // and one unassessed, the tile reads "2 of 3 well".
    const auto total = static_cast<std::int64_t>(model.repositories.size());
    if (total == 0) {
        return QStringLiteral("None");
    }
    // Only the configured destinations count: an assessment left over from a removed one
    // must not make more destinations well than there are.
    const auto healthy = std::count_if(
        model.repositories.begin(), model.repositories.end(), [&](const Repository& repository) {
            const auto found = model.assessments.find(repository.id);
            return found != model.assessments.end() && found->second.state == HealthState::healthy;
        });
    return QString::number(healthy) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" well");
}

QString streakValue(std::int64_t streak) {
    // Zero or a negative streak reads "None"; 1 gives "1 day" and 5 gives "5 days".
    if (streak < 1) {
        return QStringLiteral("None");
    }
    return QString::number(streak) +
           (streak == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

} // namespace stowlark
