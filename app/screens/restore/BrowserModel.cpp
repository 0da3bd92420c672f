#include "app/screens/restore/BrowserModel.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserTexts.hpp"
#include "core/model/Repository.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/secrets/UnlockAllowance.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "proof/browsing/SnapshotBrowser.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>
#include <variant>

namespace stowlark {
namespace {

const char* const searchPrefix = "Search: ";

/// backgroundNiceness is the scheduling niceness of the whole listing's read.
constexpr int backgroundNiceness = 10;

/// LoadedVersions is what loading a destination gave: its versions and the newest opened.
template <typename Opening> struct LoadedVersions {
    std::optional<std::string> error;
    std::vector<ResticSnapshot> snapshots;
    std::optional<Opening> opening;
};

/// unlockAllowance is an opening's leave to have a locked keyring ask for its password: the
/// user's own step only, so that the section asks nothing by itself.
UnlockAllowance unlockAllowance(BrowserModel::Asker asker) {
    if (asker == BrowserModel::Asker::user) {
        return UnlockAllowance::once();
    }
    return UnlockAllowance::none();
}

} // namespace

BrowserModel::BrowserModel(QObject* parent) : QObject(parent) {}

BrowserModel::~BrowserModel() = default;

std::vector<std::string> BrowserModel::breadcrumbs() const {
    std::vector<std::string> names;
    names.reserve(trail_.size());
    for (const auto& entry : trail_) {
        names.push_back(entry.name);
    }
    return names;
}

std::optional<ResticSnapshot> BrowserModel::currentSnapshot() const {
    return open_ ? std::optional(open_->snapshot) : std::nullopt;
}

bool BrowserModel::showsChosenVersion() const {
    return !isOpening_ && open_ && selectedSnapshotID_ == open_->snapshot.id;
}

bool BrowserModel::searchWasTruncated() const {
    return !trail_.empty() && trail_.back().hits && trail_.back().hitsTruncated;
}

std::optional<std::string> BrowserModel::shownFolder() const {
    if (trail_.empty() || trail_.back().hits) {
        return std::nullopt;
    }
    return trail_.back().storedPath;
}

std::optional<std::string> BrowserModel::searchedQuery() const {
    if (trail_.empty() || !trail_.back().hits) {
        return std::nullopt;
    }
    return trail_.back().name.substr(std::string_view(searchPrefix).size());
}

void BrowserModel::setSelectedRepositoryID(const std::optional<RepositoryID>& repositoryID) {
    selectedRepositoryID_ = repositoryID;
    emit changed();
}

void BrowserModel::setSelection(std::set<std::string> selection) {
    selection_ = std::move(selection);
    emit changed();
}

void BrowserModel::setQuery(std::string query) {
    query_ = std::move(query);
    emit changed();
}

std::optional<Repository> BrowserModel::selectedRepository(const AppModel& model) const {
    const auto& repositories = model.state().repositories;
    if (!selectedRepositoryID_) {
        return repositories.empty() ? std::nullopt : std::optional(repositories.front());
    }
    const auto found = std::ranges::find(repositories, *selectedRepositoryID_, &Repository::id);
    return found == repositories.end() ? std::nullopt : std::optional(*found);
}

void BrowserModel::sortNewestFirst(std::vector<ResticSnapshot>& snapshots) {
    std::ranges::stable_sort(snapshots, std::greater{}, &ResticSnapshot::time);
}

std::uint64_t BrowserModel::startOpening() {
    // A listing of the version on show must not land once another is being opened.
    ++listingGeneration_;
    isListing_ = false;
    isOpening_ = true;
    emit changed();
    return ++openingGeneration_;
}

bool BrowserModel::finishOpening(std::uint64_t generation) {
    if (generation != openingGeneration_) {
        return false;
    }
    isOpening_ = false;
    return true;
}

std::uint64_t BrowserModel::startListing() {
    isListing_ = true;
    emit changed();
    return ++listingGeneration_;
}

void BrowserModel::finishListing() {
    isListing_ = false;
    emit changed();
}

BrowserModel::Services BrowserModel::services(const AppModel& model) {
    return {model.sharedDriver(), model.snapshotListings(), model.sharedQueue()};
}

BrowserModel::Opening
BrowserModel::openVersion(const Services& services, const ResticRepositoryReference& reference,
                          const ResticSnapshot& snapshot, const RepositoryID& repositoryID,
                          std::stop_token stopToken, const std::optional<std::string>& absent) {
    auto browser = std::make_shared<SnapshotBrowser>(
        services.driver, reference, snapshot, [](const std::string& path) { return path; },
        services.listings, repositoryID);
    // Only a kept listing opens while the disk is away: restic would find no backup there.
    if (absent && !browser->hasWholeListing()) {
        return {std::nullopt, {}, absent};
    }
    try {
        auto roots = browser->roots(std::move(stopToken));
        return {OpenVersion{browser, snapshot, repositoryID, reference, services.queue},
                std::move(roots), std::nullopt};
    } catch (...) {
        return {std::nullopt, {}, fullErrorText(std::current_exception())};
    }
}

void BrowserModel::applyOpening(Opening opening) {
    if (!opening.version) {
        // The listing on show would otherwise belong to another version than the picker's.
        closeVersion();
        errorMessage_ = opening.error;
        return;
    }
    open_ = std::move(opening.version);
    trail_.clear();
    setItems(std::move(opening.roots));
    errorMessage_ = std::nullopt;
    keepWholeListing();
}

void BrowserModel::keepWholeListing() {
    if (!open_ || isReadingWholeListing_) {
        return;
    }
    isReadingWholeListing_ = true;
    work_.run(
        [browser = open_->browser, queue = open_->queue,
         repositoryID = open_->repositoryID](std::stop_token stopToken) {
            // The whole listing is read while the user browses: restic, at full speed (0.18
            // lists on every core), and this thread parsing its output would otherwise take
            // the processor from the GUI thread and from the folder being opened. restic and
            // the threads reading it are started from this thread and share its lower
            // priority; the thread is this read's own.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), backgroundNiceness);
            if (browser->hasWholeListing() ||
                !queue->tryAcquire(BackupQueue::Ticket::make(repositoryID, "Reading a version"))) {
                return false;
            }
            bool complete = false;
            try {
                complete = browser->readWholeListing(
                    stopToken, [&] { return queue->othersAreWaiting(repositoryID); });
            } catch (...) {
                // The folders are still listed by restic, which reports any failure itself.
            }
            queue->release(repositoryID);
            return complete;
        },
        [this](bool) { isReadingWholeListing_ = false; });
}

void BrowserModel::closeVersion() {
    open_.reset();
    setItems({});
    trail_.clear();
}

std::vector<ResticSnapshot> BrowserModel::listVersions(const Services& services,
                                                       const ResticRepositoryReference& reference,
                                                       const RepositoryID& repositoryID,
                                                       std::stop_token stopToken) {
    auto snapshots = services.driver->listSnapshots(reference, std::nullopt, {}, {}, stopToken);
    sortNewestFirst(snapshots);
    // A version that is gone takes its kept listing with it.
    std::vector<std::string> identifiers;
    for (const auto& snapshot : snapshots) {
        identifiers.push_back(snapshot.id);
    }
    services.listings->keepOnly(repositoryID, identifiers);
    return snapshots;
}

void BrowserModel::loadSnapshots(AppModel& model, Asker asker) {
    const auto repository = selectedRepository(model);
    if (!repository) {
        return;
    }
    const auto generation = startOpening();
    loadGeneration_ = generation;
    ++versionsGeneration_;
    work_.run(
        [services = services(model), resolver = &model.resolver(), repository = *repository,
         absent = model.absentDiskSentence(*repository), asker](std::stop_token stopToken) {
            LoadedVersions<Opening> loaded;
            if (absent) {
                loaded.error = absent;
                return loaded;
            }
            try {
                auto allowance = unlockAllowance(asker);
                const auto reference = resolver->reference(repository, allowance, stopToken);
                loaded.snapshots = listVersions(services, reference, repository.id, stopToken);
                if (!loaded.snapshots.empty()) {
                    loaded.opening = openVersion(services, reference, loaded.snapshots.front(),
                                                 repository.id, stopToken);
                }
            } catch (...) {
                loaded.error = fullErrorText(std::current_exception());
            }
            return loaded;
        },
        [this, generation, repositoryID = repository->id](LoadedVersions<Opening> loaded) {
            if (!finishOpening(generation)) {
                return;
            }
            if (loaded.error) {
                // Versions of another destination must not stay paired with this one.
                if (snapshotsRepositoryID_ != repositoryID) {
                    snapshots_.clear();
                    selectedSnapshotID_.reset();
                    snapshotsRepositoryID_.reset();
                }
                closeVersion();
                errorMessage_ = loaded.error;
            } else {
                snapshots_ = std::move(loaded.snapshots);
                snapshotsRepositoryID_ = repositoryID;
                selectedSnapshotID_ =
                    snapshots_.empty() ? std::nullopt : std::optional(snapshots_.front().id);
                if (loaded.opening) {
                    applyOpening(std::move(*loaded.opening));
                } else {
                    closeVersion();
                    errorMessage_ = std::nullopt;
                }
            }
            emit changed();
        });
}

void BrowserModel::reloadSnapshots(AppModel& model) {
    const auto repository = selectedRepository(model);
    if (!repository) {
        return;
    }
    // With nothing of the destination open, or its load still under way (which may have
    // listed before the new version was made), there is nothing of the user's to keep.
    const bool loading = isOpening_ && loadGeneration_ == openingGeneration_;
    if (snapshotsRepositoryID_ != repository->id || loading || (!open_ && !isOpening_)) {
        loadSnapshots(model, Asker::refresh);
        return;
    }
    // While the disk is away restic would find no backup there; what is shown stays.
    if (model.absentDiskSentence(*repository)) {
        return;
    }
    const auto generation = ++versionsGeneration_;
    work_.run(
        [services = services(model), resolver = &model.resolver(), repository = *repository](
            std::stop_token stopToken) -> std::optional<std::vector<ResticSnapshot>> {
            try {
                const auto reference = resolver->reference(repository, stopToken);
                return listVersions(services, reference, repository.id, stopToken);
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, generation, repositoryID = repository->id,
         model = &model](std::optional<std::vector<ResticSnapshot>> listed) {
            if (generation != versionsGeneration_ || snapshotsRepositoryID_ != repositoryID ||
                !listed) {
                return;
            }
            snapshots_ = std::move(*listed);
            const bool stillListed =
                selectedSnapshotID_ && std::ranges::find(snapshots_, *selectedSnapshotID_,
                                                         &ResticSnapshot::id) != snapshots_.end();
            if (stillListed) {
                emit changed();
                return;
            }
            // The version chosen is gone: nothing could be restored from it any more.
            if (snapshots_.empty()) {
                selectedSnapshotID_.reset();
                closeVersion();
                emit changed();
                return;
            }
            selectedSnapshotID_ = snapshots_.front().id;
            emit changed();
            openSnapshot(*model, Asker::refresh);
        });
}

void BrowserModel::chooseSnapshot(const std::string& snapshotID, AppModel& model) {
    selectedSnapshotID_ = snapshotID;
    emit changed();
    openSnapshot(model, Asker::user);
}

void BrowserModel::openSnapshot(AppModel& model, Asker asker) {
    const auto repository = selectedRepository(model);
    // The versions listed must be the chosen destination's, or a version of one destination
    // would be opened with the reference of another.
    if (!repository || snapshotsRepositoryID_ != repository->id || !selectedSnapshotID_) {
        return;
    }
    const auto found = std::ranges::find(snapshots_, *selectedSnapshotID_, &ResticSnapshot::id);
    if (found == snapshots_.end()) {
        return;
    }
    const auto generation = startOpening();
    work_.run(
        [services = services(model), resolver = &model.resolver(), repository = *repository,
         snapshot = *found, absent = model.absentDiskSentence(*repository),
         asker](std::stop_token stopToken) {
            try {
                auto allowance = unlockAllowance(asker);
                const auto reference = resolver->reference(repository, allowance, stopToken);
                return openVersion(services, reference, snapshot, repository.id, stopToken, absent);
            } catch (...) {
                return Opening{std::nullopt, {}, fullErrorText(std::current_exception())};
            }
        },
        [this, generation](Opening opening) {
            if (!finishOpening(generation)) {
                return;
            }
            applyOpening(std::move(opening));
            emit changed();
        });
}

void BrowserModel::readListing(ListingReader read, TrailMaker trailFor) {
    const auto generation = startListing();
    work_.run(
        [read = std::move(read)](std::stop_token stopToken) -> std::variant<Listing, std::string> {
            try {
                return read(std::move(stopToken));
            } catch (...) {
                return fullErrorText(std::current_exception());
            }
        },
        [this, generation,
         trailFor = std::move(trailFor)](std::variant<Listing, std::string> listed) {
            if (!isCurrentListing(generation)) {
                return;
            }
            if (auto* error = std::get_if<std::string>(&listed)) {
                errorMessage_ = std::move(*error);
            } else {
                auto& listing = std::get<Listing>(listed);
                trail_ = trailFor(listing);
                setItems(std::move(listing.items));
                errorMessage_ = std::nullopt;
            }
            finishListing();
        });
}

void BrowserModel::listFolder(const std::string& storedPath,
                              std::vector<TrailEntry> trailOnSuccess) {
    readListing(
        [browser = open_->browser, storedPath](std::stop_token stopToken) {
            return Listing{browser->children(storedPath, stopToken), false};
        },
        [trail = std::move(trailOnSuccess)](const Listing&) { return trail; });
}

void BrowserModel::open(const BrowsedItem& folder) {
    // The listing on show may be of another version than the picker's while that one opens.
    if (!showsChosenVersion()) {
        return;
    }
    // Going into a folder is a wish to pick from inside it: a folder left selected would be
    // restored whole by the next "Restore selected…" without the user seeing it.
    if (selection_.erase(folder.storedPath) > 0) {
        emit changed();
    }
    auto trail = trail_;
    trail.push_back({folder.name, folder.storedPath, std::nullopt});
    listFolder(folder.storedPath, std::move(trail));
    keepWholeListing();
}

void BrowserModel::goBack(AppModel& model) {
    // While a version opens its trail is about to go; stepping along the old one would
    // list the old version under the new one's name.
    if (trail_.empty() || isOpening_) {
        return;
    }
    if (trail_.size() == 1) {
        openSnapshot(model, Asker::user);
        return;
    }
    auto trail = trail_;
    trail.pop_back();
    if (trail.back().hits) {
        ++listingGeneration_;
        setItems(*trail.back().hits);
        trail_ = std::move(trail);
        isListing_ = false;
        errorMessage_ = std::nullopt;
        emit changed();
        return;
    }
    const auto storedPath = trail.back().storedPath;
    listFolder(storedPath, std::move(trail));
}

void BrowserModel::search() {
    if (!showsChosenVersion() || query_.empty()) {
        return;
    }
    keepWholeListing();
    readListing(
        [browser = open_->browser, query = query_](std::stop_token stopToken) {
            auto result = browser->search(query, searchLimit, std::move(stopToken));
            return Listing{std::move(result.items), result.wasTruncated};
        },
        // The trail names the query that was searched, whatever the field holds now.
        [query = query_](const Listing& hits) {
            return std::vector<TrailEntry>{
                {searchPrefix + query, {}, hits.items, hits.wasTruncated}};
        });
}

} // namespace stowlark
