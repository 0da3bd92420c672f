#pragma once

#include "app/model/AppModelState.hpp"
#include "app/screens/kit/Palette.hpp"
#include "core/system/Date.hpp"
#include "proof/health/HealthState.hpp"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// StatusHeroMetric is one figure of the status card's metrics row.
struct StatusHeroMetric {
    QString caption;
    QString symbol;
    QString value;

    bool operator==(const StatusHeroMetric&) const = default;
};

/// StatusHeroContent is everything the dashboard's status card shows: the overall verdict
/// with its headline, whether to warn about the application's own folder access, the four
/// figures, and whether the proof timeline is shown.
struct StatusHeroContent {
    HealthState state = HealthState::healthy;
    QString name;
    QString symbol;
    AdaptiveColor colour;
    QString headline;
    /// accessibleLabel is what a screen reader reads for the header row.
    QString accessibleLabel;
    bool showsAccessCallout = false;
    std::vector<StatusHeroMetric> metrics;
    /// showsTimeline: the timeline holds days.
    bool showsTimeline = false;

    bool operator==(const StatusHeroContent&) const = default;
};

/// statusHeroContent works the card out from the model's published state and its overall
/// state, headline and protected amount, at the moment now.
StatusHeroContent statusHeroContent(const AppModelState& model, HealthState overallState,
                                    const std::string& headline,
                                    std::optional<std::int64_t> protectedBytes, Date now);

/// destinationsTileValue is "None" without destinations, else how many configured
/// destinations were assessed healthy, " of ", how many there are, and " well".
QString destinationsTileValue(const AppModelState& model);

/// streakValue is "None" below one day, else the number of days.
QString streakValue(std::int64_t streak);

/// The shown and the read text of the callout that leads to the folder-access settings.
inline const QString accessCalloutTitle =
    QStringLiteral("Some folders cannot be read — grant access to your files");
inline const QString accessCalloutLabel =
    QStringLiteral("Some folders cannot be read. Grant access to your files.");

} // namespace stowlark
