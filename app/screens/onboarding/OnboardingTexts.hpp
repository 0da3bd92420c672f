#pragma once

#include "setup/destinations/DestinationSafety.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include <QString>
#include <optional>
#include <string_view>

namespace stowlark {

/// OnboardingTexts are the first-run sheet's texts and rules that need no widget: the step
/// header, the primary button, the confirmation phrase rule and the folder verdict's callout.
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

/// trimmedSpacesAndTabs is the text without spaces and tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);

/// matchesConfirmation is whether typed text is the confirmation phrase apart from letter
/// case and spaces or tabs around it.
bool matchesConfirmation(const QString& typed);

/// VerdictCallout is how a folder verdict is shown: its symbol, title and sentence.
struct VerdictCallout {
    QString symbol;
    QString title;
    QString detail;
    bool operator==(const VerdictCallout&) const = default;
};

/// verdictCallout is nothing for a verdict without a sentence (a safe folder).
std::optional<VerdictCallout> verdictCallout(const DestinationSafety::Verdict& verdict,
                                             const std::filesystem::path& home);

} // namespace OnboardingTexts

} // namespace stowlark
