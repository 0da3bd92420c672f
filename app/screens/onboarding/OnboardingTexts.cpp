/*
 * Turns onboarding steps into the sheet's visible strings: the numbered step header, the titles
 * and explanations taken from the coordinator, and the primary button's titles.
 */
#include "app/screens/onboarding/OnboardingTexts.hpp"

#include <algorithm>

namespace stowlark::OnboardingTexts {

namespace {
QString fromView(std::string_view text) {
    // Passes the view's size because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

int stepNumber(Step step) {
    // Counts from the enum's value: a step valued 1 gives 2, and any step valued 4 or more gives
    // stepCount, 4.
    return std::min(static_cast<int>(step) + 1, stepCount);
}

QString title(Step step, FullDiskAccess::Status access) {
    // Outside a sandbox, or once it lets Stowlark read the files, nothing is left to grant.
    if (step == Step::grantFullDiskAccess && FullDiskAccess::isUsable(access)) {
        return QStringLiteral("Access to your files");
    }
    return fromView(OnboardingCoordinator::title(step));
}

QString explanation(Step step) {
    return fromView(OnboardingCoordinator::explanation(step));
}

QString headerLabel(Step step, FullDiskAccess::Status access) {
    // For a step valued 1 this reads "Step 2 of 4. <title>. <explanation>".
    return QStringLiteral("Step ") + QString::number(stepNumber(step)) + QStringLiteral(" of ") +
           QString::number(stepCount) + QStringLiteral(". ") + title(step, access) +
           QStringLiteral(". ") + explanation(step);
}

QString primaryButtonTitle(Step step) {
    switch (step) {
    case Step::chooseWhatToBackUp:
    case Step::chooseWhere:
        return QStringLiteral("Continue");
    case Step::saveRecoverySheet:
        return QStringLiteral("Create and start backing up");
    case Step::grantFullDiskAccess:
    case Step::done:
        return QStringLiteral("Done");
    }
    // Reached only for a value outside the listed steps, which gets an empty title.
    return {};
}

QString newSheetButtonTitle() {
    return QStringLiteral("Prepare a new recovery sheet");
}

} // namespace stowlark::OnboardingTexts
