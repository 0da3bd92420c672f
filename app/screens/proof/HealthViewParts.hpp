#pragma once

// The Proof screen's own records of what it shows, shared by the files that draw and make its
// page.

#include "app/model/AppModelState.hpp"
#include "app/screens/kit/StatusViewContent.hpp"
#include "app/screens/proof/HealthView.hpp"
#include "setup/documents/ProofReport.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace stowlark {

class DestinationActivityRow;
class KitLabel;
class ProofEntriesList;
class ProofEntriesModel;

/// Drawn is what the page shows of the model. A part of the page is drawn again only when its
/// part of this differs, and the three history queries of the list run again only when any of
/// it does, not for every progress report of a running backup: the history changes only with a
/// finished task or a refresh, which change these too.
struct HealthView::Drawn {
    std::vector<std::pair<RepositoryID, std::string>> destinations;
    std::optional<RepositoryID> selected;
    std::optional<RepositoryID> shown;
    std::optional<HealthAssessment> assessment;
    std::optional<ProofTimeline> timeline;
    ActivityRowContent activity;
    bool busy = false;
    bool networked = false;
    bool readsAllData = false;
    QString nothingChecked;

    static Drawn of(const AppModelState& state, const std::optional<RepositoryID>& selected,
                    Date now);
    bool operator==(const Drawn&) const = default;
};

/// Parts are the scrolling proof's widgets that a change of the model or of the destination
/// shown changes in place: the keyboard focus stays in its control, the reader's place in the
/// page, and a screen reader reads only what changed. Each is made on a turn of its own: the
/// frame and picker first, then the health card, its timeline, the actions, and the list of
/// what has been checked once its entries are read.
struct HealthView::Parts {
    QScrollArea* scroll = nullptr;
    QWidget* page = nullptr;
    QVBoxLayout* column = nullptr;
    QWidget* picker = nullptr;
    QWidget* health = nullptr;
    /// healthColumn holds the health card's parts, to which its timeline is added on a turn of
    /// its own.
    QVBoxLayout* healthColumn = nullptr;
    DestinationActivityRow* activity = nullptr;
    QPushButton* check = nullptr;
    QPushButton* deep = nullptr;
    QPushButton* drill = nullptr;
    KitLabel* exportMessage = nullptr;
    KitLabel* nothing = nullptr;
    ProofEntriesList* list = nullptr;
    ProofEntriesModel* entries = nullptr;
    /// entriesDue is whether the list waits for the entries of a change, showing nothing and
    /// keeping its room meanwhile.
    bool entriesDue = false;
    /// scrollBarDue is whether the entries read will make the page scroll, and its scroll bar
    /// is shown on the next turn, before the list.
    bool scrollBarDue = false;
    /// scrollBarAhead is whether the bar shows ahead of the list, until the turn after it.
    bool scrollBarAhead = false;
    std::optional<std::vector<ProofReport::Entry>> entriesRead;
    /// entriesReading is the number of the reading of the entries under way, off the GUI
    /// thread, 0 when none is; a reading overtaken by a change is dropped.
    std::uint64_t entriesReading = 0;
};

} // namespace stowlark
