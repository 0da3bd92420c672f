#pragma once

#include "app/model/AppModelState.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "proof/health/HealthAssessment.hpp"

#include <QString>
#include <optional>

namespace stowlark {

/// DestinationDetailContent is what one destination's card shows and allows, worked out from
/// the destination, its health and what the model says it is doing.
struct DestinationDetailContent {
    /// badgeState is the assessment's state, or attention while none is known.
    HealthState badgeState = HealthState::attention;
    QString kindName;
    QString name;
    /// location is the repository text restic is given.
    QString location;
    /// headline is shown only when no finding repeats it word for word.
    std::optional<QString> headline;
    /// actionsEnabled: back up, check and test are offered only while nothing runs on it.
    bool actionsEnabled = true;
    /// showsStop: only a running backup can be stopped from the card.
    bool showsStop = false;
    QString accessibleLabel;
    QString removeAccessibleLabel;
    /// offersPasswordEntry: the saved password did not open the backup at its last backups,
    /// check or drill.
    bool offersPasswordEntry = false;
    /// offersBackUpHere: no source set backs up into the destination; it is kept for
    /// restoring.
    bool offersBackUpHere = false;
    /// skippedFiles names what the last backup to it could not read, when it ended in this run.
    std::optional<QString> skippedFiles;
};

/// skippedFilesSentence names the first few files a backup could not read, and how many more.
QString skippedFilesSentence(const SkippedFiles& skipped);

/// destinationDetailContent is the card's content for the destination; busy while it has an
/// activity, running while a backup of it is in flight.
DestinationDetailContent destinationDetailContent(const Repository& repository,
                                                  const std::optional<HealthAssessment>& assessment,
                                                  bool busy, bool backupRunning);

} // namespace stowlark
