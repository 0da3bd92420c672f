#include "app/screens/destinations/DestinationDetailContent.hpp"

#include "core/text/NameList.hpp"

#include <algorithm>

namespace stowlark {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}
} // namespace

DestinationDetailContent destinationDetailContent(const Repository& repository,
                                                  const std::optional<HealthAssessment>& assessment,
                                                  bool busy, bool backupRunning) {
    DestinationDetailContent content;
    content.badgeState = assessment ? assessment->state : HealthState::attention;
    content.kindName = text(repository.backend.kindName());
    content.name = text(repository.name);
    content.location = text(repository.resticLocation());
    if (assessment) {
        const bool repeated =
            std::ranges::any_of(assessment->findings, [&](const HealthFinding& finding) {
                return finding.message == assessment->headline;
            });
        if (!repeated) {
            content.headline = text(assessment->headline);
        }
    }
    content.actionsEnabled = !busy;
    content.showsStop = backupRunning;
    content.accessibleLabel = QStringLiteral("Destination ") + content.name;
    content.removeAccessibleLabel = QStringLiteral("Remove ") + content.name;
    return content;
}

QString skippedFilesSentence(const SkippedFiles& skipped) {
    const auto count = static_cast<std::int64_t>(skipped.listed.size()) + skipped.more;
    return text((count == 1 ? "Not in the last backup, since it could not be read: "
                            : "Not in the last backup, since they could not be read: ") +
                listedNames(skipped.listed, skipped.more) + ".");
}

} // namespace stowlark
