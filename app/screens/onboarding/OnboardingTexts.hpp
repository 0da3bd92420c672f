#pragma once

#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include <QString>
#include <optional>
#include <string_view>

namespace stowlark {

/// OnboardingTexts are the first-run sheet's texts and rules that need no widget: the step
/// header, the primary button and the notice on the destination folder.
namespace OnboardingTexts {

using Step = OnboardingCoordinator::Step;

/// stepCount is the number of steps the header counts and the dots show.
inline constexpr int stepCount = 4;

/// stepNumber is the step's place counted from 1, at most stepCount.
int stepNumber(Step step);
QString title(Step step);
QString explanation(Step step);
/// headerLabel is what a screen reader reads for the header: the place, title and explanation.
QString headerLabel(Step step);
QString primaryButtonTitle(Step step);
/// newSheetButtonTitle replaces the primary button's title after a failed creation.
QString newSheetButtonTitle();

/// FolderCallout is the notice on a destination folder: its symbol, title and sentence.
struct FolderCallout {
    QString symbol;
    QString title;
    QString detail;
    bool operator==(const FolderCallout&) const = default;
};

/// folderCallout is the notice for a typed folder: a refusal for a path that is not a full
/// path or a folder that must not be used, a note for one that holds items, else nothing.
std::optional<FolderCallout> folderCallout(const TypedDestinationPath::Judgement& judgement,
                                           const std::filesystem::path& home);

} // namespace OnboardingTexts

} // namespace stowlark
