#pragma once

#include "app/model/BackgroundWork.hpp"
#include "core/model/Identifiers.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace stowlark {

class AppModel;
class BackupQueue;
class RestoreRun;
class SnapshotListingCache;
class SnapshotBrowser;
struct Repository;

/// BrowserModel is the restore screen's model: it lists one destination's versions, opens
/// one, walks and searches it and restores the selected rows into a new folder. It lives on
/// the GUI thread; every listing and restore runs on a thread of its own, and a listing
/// that a newer one has overtaken is dropped. The version shown is always the version
/// restored: each opening replaces the browser, the version and its destination together,
/// and an opening or load that opens nothing leaves nothing open. The application model
/// handed to the operations must outlive it: its work borrows the model's resolver.
class BrowserModel final : public QObject {
    Q_OBJECT

public:
    explicit BrowserModel(QObject* parent = nullptr);
    ~BrowserModel() override;

    // Published state; re-read it after every changed().
    /// selectedRepositoryID is the destination picker's choice; none means the first one.
    const std::optional<RepositoryID>& selectedRepositoryID() const {
        return selectedRepositoryID_;
    }
    const std::optional<std::string>& selectedSnapshotID() const { return selectedSnapshotID_; }
    /// snapshots are the versions of the destination last loaded, newest first.
    const std::vector<ResticSnapshot>& snapshots() const { return snapshots_; }
    /// items are the listing: a version's top level, one folder's contents or search hits.
    const std::vector<BrowsedItem>& items() const { return *items_; }
    /// sharedItems is the same listing, shared rather than copied: a folder of 100,000
    /// entries is handed to the screen without copying it on the GUI thread.
    const std::shared_ptr<const std::vector<BrowsedItem>>& sharedItems() const { return items_; }
    /// selection holds the stored paths of the rows the user selected.
    const std::set<std::string>& selection() const { return selection_; }
    /// breadcrumbs are the trail's names, oldest first, or the one search entry.
    std::vector<std::string> breadcrumbs() const;
    const std::string& query() const { return query_; }
    bool isLoading() const { return isOpening_ || isListing_; }
    bool isRestoring() const { return isRestoring_; }
    /// errorMessage says why the last listing failed.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    /// restoreStatus is one line on how the last restore went.
    const std::optional<std::string>& restoreStatus() const { return restoreStatus_; }
    /// currentSnapshot is the open version, the one restores take their files from.
    std::optional<ResticSnapshot> currentSnapshot() const;
    /// showsChosenVersion is whether the version open is the one the picker shows, with no
    /// other opening under way: only then may the listing be walked, searched or restored.
    bool showsChosenVersion() const;
    /// searchWasTruncated is whether the listing is search hits cut at the search limit.
    bool searchWasTruncated() const;
    /// shownFolder is the stored path of the folder the listing shows: none at a version's
    /// top level and for search hits.
    std::optional<std::string> shownFolder() const;
    /// searchedQuery is the query whose hits the listing shows, as it was searched: none for
    /// a folder or a version's top level.
    std::optional<std::string> searchedQuery() const;

    // The screen's controls write these; nothing in the model does.
    void setSelectedRepositoryID(const std::optional<RepositoryID>& repositoryID);
    void setSelection(std::set<std::string> selection);
    void setQuery(std::string query);

    /// Asker is who started an opening: only the user's own step (opening the section,
    /// choosing a destination or a version, going back) may have a locked keyring ask for its
    /// password; a listing that follows a backup, a refresh or a timer only looks.
    enum class Asker { user, refresh };

    /// selectedRepository is the destination the operations work on, if any.
    std::optional<Repository> selectedRepository(const AppModel& model) const;
    /// loadSnapshots lists the chosen destination's versions and opens the newest.
    void loadSnapshots(AppModel& model, Asker asker);
    /// reloadSnapshots lists the chosen destination's versions again, for a backup that has
    /// just ended or a refresh, and never has the keyring ask. The version open stays open,
    /// with its listing, trail and selection, while it is still listed; when it is gone, or
    /// nothing of the destination is open, the newest is opened as loadSnapshots does. A
    /// listing that fails leaves what is shown as it is.
    void reloadSnapshots(AppModel& model);
    /// chooseSnapshot is the version picker: it selects the version and opens it.
    void chooseSnapshot(const std::string& snapshotID, AppModel& model);
    /// openSnapshot opens the selected version and lists its top level.
    void openSnapshot(AppModel& model, Asker asker);
    /// open lists the contents of a folder of the listing; the folder itself is no longer
    /// selected for restoring, while everything else selected stays so.
    void open(const BrowsedItem& folder);
    /// goBack steps back along the trail and lists what that step shows.
    void goBack(AppModel& model);
    /// search lists the open version's entries whose names hold the query.
    void search();
    /// restoreSelected restores the selected rows of the listing into a new folder.
    void restoreSelected(AppModel& model);
    /// outliveScreen is called as the screen goes: a restore under way then runs on to its
    /// end, held by the application model and recorded in the history as every restore is.
    void outliveScreen(AppModel& model);

    /// sortNewestFirst orders versions by time, latest first, keeping restic's order for
    /// equal times.
    static void sortNewestFirst(std::vector<ResticSnapshot>& snapshots);

    /// searchLimit is the most hits a search asks for.
    static constexpr std::int64_t searchLimit = 200;

signals:
    /// changed is emitted after any published value changed.
    void changed();

private:
    /// OpenVersion is a browser with the version and destination it reads, always together.
    struct OpenVersion {
        std::shared_ptr<SnapshotBrowser> browser;
        ResticSnapshot snapshot;
        RepositoryID repositoryID;
        ResticRepositoryReference reference;
        /// queue is the run queue the whole listing's read takes its quiet turn in.
        std::shared_ptr<BackupQueue> queue;
    };
    /// Opening is what reading a version's top level gave: the version, or why not.
    struct Opening {
        std::optional<OpenVersion> version;
        std::vector<BrowsedItem> roots;
        std::optional<std::string> error;
    };
    /// TrailEntry is one step of the trail: a folder with its stored path, or a search with
    /// its hits, so that stepping back lists exactly what the step showed.
    struct TrailEntry {
        std::string name;
        std::string storedPath;
        std::optional<std::vector<BrowsedItem>> hits;
        bool hitsTruncated = false;
    };

    /// Services is what opening a version needs of the application model, taken on the GUI
    /// thread and handed to the work.
    struct Services {
        std::shared_ptr<class ResticDriver> driver;
        std::shared_ptr<SnapshotListingCache> listings;
        std::shared_ptr<BackupQueue> queue;
    };
    static Services services(const AppModel& model);
    /// listVersions lists a destination's versions, newest first, and lets go of the kept
    /// listings of versions that are gone; throws what restic or the keyring throws.
    static std::vector<ResticSnapshot> listVersions(const Services& services,
                                                    const ResticRepositoryReference& reference,
                                                    const RepositoryID& repositoryID,
                                                    std::stop_token stopToken);
    /// openVersion opens the version; absent is what a start says while the destination's
    /// disk is away, and then only a kept listing is opened.
    static Opening openVersion(const Services& services, const ResticRepositoryReference& reference,
                               const ResticSnapshot& snapshot, const RepositoryID& repositoryID,
                               std::stop_token stopToken,
                               const std::optional<std::string>& absent = std::nullopt);
    /// keepWholeListing has the open version's whole listing read into the cache in the
    /// background, unless it is kept or a read is under way. The read starts only when its
    /// destination is idle and gives way to any run that waits in the queue; until it is
    /// complete folders are listed by restic as before, and a later opening tries again.
    void keepWholeListing();
    /// startOpening marks a new opening (or load) under way and returns its generation;
    /// results of any earlier opening or listing are dropped from then on.
    std::uint64_t startOpening();
    /// finishOpening ends the opening of that generation, unless a newer one overtook it;
    /// answers whether it was the current one.
    bool finishOpening(std::uint64_t generation);
    /// startListing marks a new listing inside the open version under way and returns its
    /// generation; results of any earlier listing are dropped from then on, but never an
    /// opening's.
    std::uint64_t startListing();
    bool isCurrentListing(std::uint64_t generation) const {
        return generation == listingGeneration_;
    }
    void finishListing();
    void applyOpening(Opening opening);
    void closeVersion();
    /// Listing is what a listing read: its items, whether a search stopped at its limit.
    struct Listing {
        std::vector<BrowsedItem> items;
        bool wasTruncated = false;
    };
    using TrailMaker = std::function<std::vector<TrailEntry>(const Listing&)>;
    using ListingReader = std::function<Listing(std::stop_token)>;
    /// readListing reads a listing off the GUI thread; once it arrives, unless overtaken, it
    /// becomes the listing and the trail becomes what trailFor makes of it.
    void readListing(ListingReader read, TrailMaker trailFor);
    void listFolder(const std::string& storedPath, std::vector<TrailEntry> trailOnSuccess);

    std::optional<RepositoryID> selectedRepositoryID_;
    std::optional<std::string> selectedSnapshotID_;
    std::vector<ResticSnapshot> snapshots_;
    /// snapshotsRepositoryID_ is the destination whose versions snapshots_ are.
    std::optional<RepositoryID> snapshotsRepositoryID_;
    std::shared_ptr<const std::vector<BrowsedItem>> items_ =
        std::make_shared<const std::vector<BrowsedItem>>();
    void setItems(std::vector<BrowsedItem> items) {
        items_ = std::make_shared<const std::vector<BrowsedItem>>(std::move(items));
    }
    std::set<std::string> selection_;
    std::vector<TrailEntry> trail_;
    std::string query_;
    bool isOpening_ = false;
    bool isListing_ = false;
    bool isRestoring_ = false;
    bool isReadingWholeListing_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> restoreStatus_;
    std::optional<OpenVersion> open_;
    /// restoreRun_ is the restore under way, a child of this model until the screen goes.
    RestoreRun* restoreRun_ = nullptr;
    std::uint64_t openingGeneration_ = 0;
    std::uint64_t listingGeneration_ = 0;
    /// loadGeneration_ is the opening generation of the latest load, so that a load under way
    /// is told from a version being opened.
    std::uint64_t loadGeneration_ = 0;
    /// versionsGeneration_ numbers the listings of versions, loads and reloads alike; only
    /// the latest lands.
    std::uint64_t versionsGeneration_ = 0;
    // Declared last so that its threads are stopped and joined before anything they use goes.
    BackgroundWork work_{this};
};

} // namespace stowlark
