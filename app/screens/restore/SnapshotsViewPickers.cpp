#include "app/screens/restore/SnapshotsView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"
#include "core/model/Repository.hpp"
#include "core/system/Hostname.hpp"

#include <QComboBox>
#include <QKeyEvent>
#include <algorithm>

// The Restore screen's pickers of destination and version: what they show, what choosing a row
// does, and what Return on one says.

namespace stowlark {

namespace {

/// sameRows is whether a picker already shows these row texts, in this order.
bool sameRows(const QComboBox& picker, const QStringList& texts) {
    if (picker.count() != texts.size()) {
        return false;
    }
    for (int row = 0; row < picker.count(); ++row) {
        if (picker.itemText(row) != texts[row]) {
            return false;
        }
    }
    return true;
}

/// showRows makes the picker show the rows with the one at `current` chosen, or none.
void showRows(QComboBox& picker, const QStringList& texts, int current) {
    const QSignalBlocker blocker(picker);
    if (!sameRows(picker, texts)) {
        picker.clear();
        picker.addItems(texts);
    }
    picker.setCurrentIndex(current);
}

} // namespace

void SnapshotsView::chooseDestination(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= destinationIDs_.size()) {
        return;
    }
    const auto chosen = destinationIDs_[static_cast<std::size_t>(index)];
    if (browser_->selectedRepositoryID() == chosen) {
        return;
    }
    browser_->setSelectedRepositoryID(chosen);
    returnTo_.reset();
    load(BrowserModel::Asker::user);
}

void SnapshotsView::showDestinations() {
    QStringList names;
    destinationIDs_.clear();
    int current = -1;
    // The picker names the destination whose versions are listed, also while none is chosen
    // and the first stands in.
    const auto shown = browser_->selectedRepository(model_);
    for (const auto& repository : model_.state().repositories) {
        if (shown && shown->id == repository.id) {
            current = names.size();
        }
        names.push_back(QString::fromStdString(repository.name));
        destinationIDs_.push_back(repository.id);
    }
    showRows(*destinationPicker_, names, current);
}

void SnapshotsView::showVersions() {
    std::vector<std::string> ids;
    std::vector<Date> times;
    std::vector<std::optional<std::string>> computers;
    int current = -1;
    for (const auto& snapshot : browser_->snapshots()) {
        if (browser_->selectedSnapshotID() == snapshot.id) {
            current = static_cast<int>(ids.size());
        }
        ids.push_back(snapshot.id);
        times.push_back(snapshot.time);
        computers.push_back(snapshot.hostname);
    }
    const QSignalBlocker blocker(versionPicker_);
    if (ids != versionIDs_) {
        versionPicker_->clear();
        versionPicker_->addItems(
            namedByComputer(versionTitles(times), computers, Hostname::current()));
        versionIDs_ = std::move(ids);
    }
    versionPicker_->setCurrentIndex(current);
}

void SnapshotsView::keyPressEvent(QKeyEvent* event) {
    // Return is the focused control's own, and restoring takes "Restore selected…" itself: a
    // Return elsewhere would restore rows the user never looked at. A picker chooses as its
    // row changes (arrows, letters, its list), so Return on one confirms the row it shows, and
    // says which version the list shows, once it does; the list and the search field take
    // Return themselves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (focusWidget() == versionPicker_ || focusWidget() == destinationPicker_) {
            confirmingVersion_ = true;
            tellConfirmedVersion();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void SnapshotsView::tellConfirmedVersion() {
    if (!confirmingVersion_ || browser_->isLoading()) {
        return;
    }
    confirmingVersion_ = false;
    std::optional<QString> shown;
    if (browser_->showsChosenVersion() && browser_->selectedSnapshotID()) {
        const auto row = std::ranges::find(versionIDs_, *browser_->selectedSnapshotID());
        if (row != versionIDs_.end()) {
            shown = versionPicker_->itemText(static_cast<int>(row - versionIDs_.begin()));
        }
    }
    announcer_->announce(shownVersionSentence(shown, browser_->errorMessage().has_value()));
}

} // namespace stowlark
