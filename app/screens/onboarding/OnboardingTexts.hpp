#pragma once

#include "setup/destinations/FullDiskAccess.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include <QString>
#include <string_view>

namespace stowlark {

/// OnboardingTexts are the first-run sheet's texts and rules that need no widget: the step
/// header and the primary button.
namespace OnboardingTexts {

using Step = OnboardingCoordinator::Step;

/// stepCount is the number of steps the header counts and the dots show.
inline constexpr int stepCount = 4;

/// stepNumber is the step's place counted from 1, at most stepCount.
int stepNumber(Step step);
/// title is the step's title. The permission step's says there is one to grant only while
/// access to the user's files is not known to be granted.
QString title(Step step, FullDiskAccess::Status access = FullDiskAccess::Status::unknown);
QString explanation(Step step);
/// headerLabel is what a screen reader reads for the header: the place, title and explanation.
QString headerLabel(Step step, FullDiskAccess::Status access = FullDiskAccess::Status::unknown);
QString primaryButtonTitle(Step step);
/// newSheetButtonTitle replaces the primary button's title after a failed creation.
QString newSheetButtonTitle();

} // namespace OnboardingTexts

} // namespace stowlark
