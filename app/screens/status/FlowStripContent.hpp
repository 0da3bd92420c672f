#pragma once

#include "app/model/AppModelState.hpp"

#include <QString>
#include <array>
#include <optional>

namespace stowlark {

/// FlowStep is one step of the dashboard's flow strip: what it is called, its symbol, and
/// the line of live state under its title.
struct FlowStep {
    QString title;
    QString symbol;
    QString subtitle;
    /// accessibleLabel is the title as written, ": ", the subtitle and ". Opens that section.".
    QString accessibleLabel;
    /// markState is the health whose tint the symbol is drawn in; none draws it in the accent.
    std::optional<HealthState> markState;

    bool operator==(const FlowStep&) const = default;
};

/// flowSteps are the three steps, what is backed up, where it is kept and the proof that it
/// works, with their subtitles from the model's published state.
std::array<FlowStep, 3> flowSteps(const AppModelState& model);

/// sourcesSubtitle names the first folder of all source sets and how many more there are.
QString sourcesSubtitle(const std::vector<SourceSet>& sourceSets);

/// destinationsSubtitle names the first destination and how many more there are.
QString destinationsSubtitle(const std::vector<Repository>& repositories);

/// proofSubtitle tells how many configured destinations were assessed healthy; one that was
/// never assessed is not verified.
QString proofSubtitle(const AppModelState& model);

} // namespace stowlark
