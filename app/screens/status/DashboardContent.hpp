#pragma once

#include "app/model/AppModelState.hpp"
#include "app/screens/kit/StatusViewContent.hpp"

#include <vector>

namespace stowlark {

/// attentionFindingsShown is how many findings the dashboard lists at most.
inline constexpr std::size_t attentionFindingsShown = 5;

/// attentionFindings are the findings of every destination that is not healthy, the most
/// severe first, at most five. Destinations are visited in configuration order, so findings
/// of equal severity keep the order of the destinations and of each destination's own list.
std::vector<HealthFinding> attentionFindings(const AppModelState& model);

/// destinationGridColumns is how many destination cards fit side by side in a width: as many
/// as get 320 pixels or more each with 16 between them, and at least one.
int destinationGridColumns(int width);

/// dashboardCardInputs are the values of a destination's card on the dashboard, which shows no
/// headline.
DestinationCardInputs dashboardCardInputs(const AppModelState& model, const Repository& repository);

} // namespace stowlark
