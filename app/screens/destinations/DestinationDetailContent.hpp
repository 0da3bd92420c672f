#pragma once

#include "app/model/AppModelState.hpp"
#include "app/screens/kit/StatusViewContent.hpp"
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
    /// findings are the assessment's, in its order.
    std::vector<HealthFinding> findings;
    /// activity is what runs on it now, or how its last check or drill ended, as every screen
    /// tells it.
    ActivityRowContent activity;
    /// actionsEnabled: back up, check and test are offered only while nothing runs on it.
    bool actionsEnabled = true;
    /// showsStop: only a running backup can be stopped from the card.
    bool showsStop = false;
    /// stopEnabled: Stop is shown, but not offered again, while the backup it stopped ends.
    bool stopEnabled = false;
    /// removeEnabled: the model keeps a destination something runs on.
    bool removeEnabled = true;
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

/// destinationDetailContent is the card's content for the destination as the model's state
/// has it; relative times are told from now.
DestinationDetailContent destinationDetailContent(const AppModelState& state,
                                                  const Repository& repository, Date now);

} // namespace stowlark
