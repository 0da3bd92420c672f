#include "app/screens/onboarding/OnboardingTexts.hpp"

#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <algorithm>

namespace stowlark::OnboardingTexts {

namespace {
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isSpaceOrTab(QChar character) {
    return character == u' ' || character == u'\t';
}
} // namespace

int stepNumber(Step step) {
    return std::min(static_cast<int>(step) + 1, stepCount);
}

QString title(Step step) {
    return fromView(OnboardingCoordinator::title(step));
}

QString explanation(Step step) {
    return fromView(OnboardingCoordinator::explanation(step));
}

QString headerLabel(Step step) {
    return QStringLiteral("Step ") + QString::number(stepNumber(step)) + QStringLiteral(" of ") +
           QString::number(stepCount) + QStringLiteral(". ") + title(step) + QStringLiteral(". ") +
           explanation(step);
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
    return {};
}

QString newSheetButtonTitle() {
    return QStringLiteral("Prepare a new recovery sheet");
}

QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool matchesConfirmation(const QString& typed) {
    return trimmedSpacesAndTabs(typed).toLower() ==
           fromView(RepositoryCreationCoordinator::confirmationPhrase).toLower();
}

std::optional<VerdictCallout> verdictCallout(const DestinationSafety::Verdict& verdict,
                                             const std::filesystem::path& home) {
    const auto message = verdict.message(home);
    if (!message) {
        return std::nullopt;
    }
    if (verdict.isRefusal()) {
        return VerdictCallout{QStringLiteral("exclamationmark.octagon"),
                              QStringLiteral("This folder cannot be used"),
                              QString::fromStdString(*message)};
    }
    return VerdictCallout{QStringLiteral("exclamationmark.triangle"),
                          QStringLiteral("Worth knowing"), QString::fromStdString(*message)};
}

} // namespace stowlark::OnboardingTexts
