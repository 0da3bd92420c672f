/*
 * Runs BrowserModel against real restic repositories prepared by RestoreFixture. Each call such as
 * `loadSnapshots`, `chooseSnapshot`, `open`, `search` or `restoreSelected` starts work that
 * finishes through the Qt event loop, so the helpers settle the loop before the checks. The tests
 * cover which destination and version open, the folder trail and its back step, and the search
 * limit. They also cover restoring exactly the rows on show, errors given with their suggested
 * fix, and unplugged disks. Finally, they check that failures keep the last good state, that a
 * later request beats an earlier one, and that kept listings let a browsed version open folders
 * without restic.
 */
#include "app/screens/restore/BrowserModel.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"
#include "tests/app/screens/restore/RestoreFixture.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/ResticTestSupport.hpp"

#include <QElapsedTimer>
#include <fstream>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

class BrowserModelTest : public RestoreFixture {
protected:
    // One browser serves the whole test; each load replaces what it shows.
    BrowserModel browser;

    /// settleBrowser runs the event loop until no listing or restore is under way.
    bool settleBrowser() {
        // Processes events in 10 ms slices for up to 120,000 ms. It returns false if a listing or
        // restore is still running when time runs out, so callers can assert on it.
        QElapsedTimer timer;
        timer.start();
        while ((browser.isLoading() || browser.isRestoring()) && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !browser.isLoading() && !browser.isRestoring();
    }

    // `std::nullopt` leaves the choice to the model, which takes the first configured destination.
    // The load runs as the user and fails the test if it never settles.
    void load(const std::optional<RepositoryID>& repository) {
        browser.setSelectedRepositoryID(repository);
        browser.loadSnapshots(*model, BrowserModel::Asker::user);
        ASSERT_TRUE(settleBrowser());
    }

    // Looks a row up by displayed name. When none matches, it throws a message listing every row's
    // stored path and any error, so a failing test shows what the listing held instead.
    const BrowsedItem& item(const std::string& name) const {
        const auto found = std::ranges::find(browser.items(), name, &BrowsedItem::name);
        if (found == browser.items().end()) {
            std::string shown;
            for (const auto& row : browser.items()) {
                shown += " [" + row.storedPath + "]";
            }
            throw std::runtime_error(
                "no row named " + name + " among" + shown +
                (browser.errorMessage() ? " error: " + *browser.errorMessage() : std::string()));
        }
        return *found;
    }

    void openFolder(const std::string& name) {
        browser.open(item(name));
        ASSERT_TRUE(settleBrowser());
    }

    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& row : browser.items()) {
            names.push_back(row.name);
        }
        return names;
    }

    /// restore restores the named rows of the listing and answers the one new restore folder.
    fs::path restore(const std::set<std::string>& storedPaths) {
        browser.setSelection(storedPaths);
        browser.restoreSelected(*model);
        EXPECT_TRUE(settleBrowser());
        const auto made = restoreFolders();
        return made.size() == 1 ? made.front() : fs::path();
    }

    /// expectedError is the full text of the error the operation throws.
    static std::string fullText(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const StowlarkError& error) {
            return error.plainEnglishMessage() + " " + error.suggestedFix();
        }
        return "no error";
    }
};

TEST_F(BrowserModelTest, WithNoDestinationALoadChangesNothing) {
    // With no destinations configured, a load starts nothing and lists no versions.
    configure({}, {});
    model = makeModel();
    browser.loadSnapshots(*model, BrowserModel::Asker::user);
    EXPECT_FALSE(browser.isLoading());
    EXPECT_THAT(browser.snapshots(), IsEmpty());
    // An id that matches no configured destination behaves the same: nothing loads and no version
    // opens.
    browser.setSelectedRepositoryID(RepositoryID::random());
    configure({versions}, {});
    model = makeModel();
    browser.loadSnapshots(*model, BrowserModel::Asker::user);
    EXPECT_FALSE(browser.isLoading());
    EXPECT_EQ(browser.currentSnapshot(), std::nullopt);
}

TEST_F(BrowserModelTest, LoadListsTheFirstDestinationNewestFirstAndOpensTheNewest) {
    load(std::nullopt);
    EXPECT_EQ(browser.selectedRepositoryID(), std::nullopt);
    ASSERT_THAT(browser.snapshots(), SizeIs(3));
    // Versions are ordered newest first, and the newest one is both selected and opened at its
    // root, with an empty trail and no error.
    EXPECT_GT(browser.snapshots()[0].time, browser.snapshots()[1].time);
    EXPECT_GT(browser.snapshots()[1].time, browser.snapshots()[2].time);
    EXPECT_EQ(browser.selectedSnapshotID(), browser.snapshots()[0].id);
    ASSERT_TRUE(browser.currentSnapshot());
    EXPECT_EQ(browser.currentSnapshot()->id, browser.snapshots()[0].id);
    EXPECT_THAT(names(), ElementsAre("source"));
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    EXPECT_EQ(browser.errorMessage(), std::nullopt);
}

TEST_F(BrowserModelTest, ChoosingAVersionOpensItAndTheRestoreTakesThatVersion) {
    load(versions.id);
    const auto oldest = browser.snapshots().back();
    openFolder("source");
    // Choosing another version while inside a folder reopens at that version's root, so the trail
    // empties.
    browser.chooseSnapshot(oldest.id, *model);
    ASSERT_TRUE(settleBrowser());
    EXPECT_EQ(browser.currentSnapshot()->id, oldest.id);
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    openFolder("source");
    EXPECT_THAT(names(), ElementsAre("a.txt"));

    // The Desktop lies inside the backed-up home folder, as after the first-run setup.
    const auto restored = restore({item("a.txt").storedPath});
    ASSERT_FALSE(restored.empty());
    // With one item restored, the status reads "Restored 1 item to <folder name>.", and the folder
    // name starts with "Stowlark Restore ".
    EXPECT_EQ(browser.restoreStatus(), "Restored 1 item to " + restored.filename().string() + ".");
    EXPECT_THAT(restored.filename().string(), StartsWith("Stowlark Restore "));
    const auto files = filesUnder(restored);
    ASSERT_THAT(files, SizeIs(1));
    EXPECT_EQ(readFile(files.front()), "one");
}

TEST_F(BrowserModelTest, TheTrailKeepsEachFolderAndBackListsItsParent) {
    load(awkward.id);
    openFolder("home");
    const auto homeRows = names();
    openFolder("Documents");
    const auto documentRows = names();
    openFolder("REPORTS");
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("home", "Documents", "REPORTS"));
    EXPECT_THAT(names(), ElementsAre("summary.txt"));

    // Each back step lists the parent folder again and settles before the rows are compared.
    browser.goBack(*model);
    ASSERT_TRUE(settleBrowser());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("home", "Documents"));
    EXPECT_EQ(names(), documentRows);
    browser.goBack(*model);
    ASSERT_TRUE(settleBrowser());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("home"));
    EXPECT_EQ(names(), homeRows);
    browser.goBack(*model);
    ASSERT_TRUE(settleBrowser());
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    EXPECT_THAT(names(), ElementsAre("home", "other"));
    // Back at the root there is nothing to return to, so no load starts and the rows stay.
    browser.goBack(*model);
    EXPECT_FALSE(browser.isLoading());
    EXPECT_THAT(names(), ElementsAre("home", "other"));

    // Numbers within names are ordered by value, folders and files together by name.
    const auto position = [&](const std::string& name) {
        return std::ranges::find(documentRows, name) - documentRows.begin();
    };
    EXPECT_LT(position("file9"), position("file10"));
    EXPECT_LT(position("a.txt"), position("B.txt"));
}

TEST_F(BrowserModelTest, SearchStopsAtItsLimitAndBackReturnsToTheHits) {
    load(awkward.id);
    browser.setQuery("HIT-");
    browser.search();
    ASSERT_TRUE(settleBrowser());
    // The "HIT-" query finds more matches than `searchLimit`, so the rows stop at the limit and
    // the search reports itself as truncated. The trail shows "Search: " followed by the query.
    EXPECT_THAT(browser.items(), SizeIs(BrowserModel::searchLimit));
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("Search: HIT-"));
    EXPECT_TRUE(browser.searchWasTruncated());

    browser.setQuery("documents");
    browser.search();
    ASSERT_TRUE(settleBrowser());
    const auto hits = names();
    EXPECT_FALSE(browser.searchWasTruncated());
    openFolder("Documents");
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("Search: documents", "Documents"));
    EXPECT_THAT(names(), testing::Contains("monthly-report.pdf"));
    // Back from a folder opened among the hits returns to the hits without a new load.
    browser.goBack(*model);
    EXPECT_FALSE(browser.isLoading());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("Search: documents"));
    EXPECT_EQ(names(), hits);

    // A query of spaces still runs: it finds nothing, shows no error, and keeps the spaces in the
    // trail.
    browser.setQuery("   ");
    browser.search();
    ASSERT_TRUE(settleBrowser());
    EXPECT_THAT(browser.items(), IsEmpty());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("Search:    "));
    EXPECT_EQ(browser.errorMessage(), std::nullopt);

    browser.setQuery("");
    // An empty query starts nothing and leaves the previous search trail in place.
    browser.search();
    EXPECT_FALSE(browser.isLoading());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("Search:    "));
}

TEST_F(BrowserModelTest, RestoresExactlyTheSelectedRowsOfTheListing) {
    load(awkward.id);
    openFolder("other");
    const auto notes = item("notes.txt").storedPath;
    browser.goBack(*model);
    ASSERT_TRUE(settleBrowser());
    openFolder("home");
    openFolder("Documents");

    // Only the paths the listing shows count: nothing shown is selected, so nothing starts.
    browser.setSelection({notes});
    browser.restoreSelected(*model);
    EXPECT_FALSE(browser.isRestoring());
    EXPECT_EQ(browser.restoreStatus(), std::nullopt);

    // These names hold a newline, a space and glob characters, which must pass to restic intact.
    const std::vector<std::string> awkwardNames = {"line\nbreak.txt", "with space.txt",
                                                   BrowsingSnapshot::globName};
    // The selection holds four paths, but "notes.txt" is not in the listing on show. Only three
    // start, and the status says "Restored 3 items".
    std::set<std::string> selected = {notes};
    for (const auto& name : awkwardNames) {
        selected.insert(item(name).storedPath);
    }
    const auto restored = restore(selected);
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(browser.restoreStatus(), "Restored 3 items to " + restored.filename().string() + ".");
    const auto files = filesUnder(restored);
    EXPECT_THAT(files, SizeIs(3));
    for (const auto& name : awkwardNames) {
        SCOPED_TRACE(name);
        const auto original = fs::path(browsingSnapshot().home) / "Documents" / name;
        // The restore folder mirrors each original absolute path below it, so the relative path
        // locates each restored copy.
        EXPECT_TRUE(filesEqual(restored / original.relative_path(), original));
    }
}

TEST_F(BrowserModelTest, AMissingPasswordGivesTheMessageAndItsFix) {
    load(versions.id);
    credentials->deleteSecret(SecretKind::repositoryPassword, awkward.id);
    // The expected text is built by asking the resolver directly, so the browser must show exactly
    // the resolver's message and fix.
    const auto expected = fullText([&] { model->resolver().reference(awkward); });
    load(awkward.id);
    EXPECT_EQ(browser.errorMessage(), expected);
    EXPECT_FALSE(browser.isLoading());
    // The other destination's versions and open version go with the failed load.
    EXPECT_THAT(browser.snapshots(), IsEmpty());
    EXPECT_EQ(browser.selectedSnapshotID(), std::nullopt);
    EXPECT_EQ(browser.currentSnapshot(), std::nullopt);
    EXPECT_THAT(browser.items(), IsEmpty());

    // Putting the password back lets the next load succeed, and that load clears the error.
    credentials->setSecret(browsingSnapshot().repository.password, SecretKind::repositoryPassword,
                           awkward.id);
    load(awkward.id);
    EXPECT_EQ(browser.errorMessage(), std::nullopt);
    EXPECT_TRUE(browser.currentSnapshot());
}

TEST_F(BrowserModelTest, AnUnpluggedDiskIsNotReadAndTheScreenSaysToConnectIt) {
    load(versions.id);
    // A folder on a disk whose empty mount folder stayed when the disk was unplugged: read,
    // it would say there is no backup there.
    const auto unplugged = folderDestination("Travel disk", media / "TRAVEL" / "repo");
    std::filesystem::create_directories(media / "TRAVEL" / "repo");
    // Marks the mount folder as not mounted even though it exists and is empty.
    unmounted->insert(media / "TRAVEL");
    credentials->setSecret("a password", SecretKind::repositoryPassword, unplugged.id);
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(unplugged);
    });
    model->refresh();
    load(unplugged.id);
    // The browser checks the mount first and gives the connect-the-disk sentence instead of
    // reading the empty folder.
    EXPECT_EQ(browser.errorMessage(),
              "“Travel disk” is not connected. Connect the disk and try again.");
    EXPECT_THAT(browser.snapshots(), IsEmpty());
    EXPECT_EQ(browser.currentSnapshot(), std::nullopt);
}

// A disk unplugged after its version was opened, its empty mount folder kept: neither a
// restore nor a version whose listing is not kept reads it, each saying to connect the disk
// (read, restic would find no backup and advise removing the destination). The other
// destination restores as before.
TEST_F(BrowserModelTest, AnUnpluggedDiskIsNeitherRestoredFromNorOpenedAtAnotherVersion) {
    const auto travel = folderDestination("Travel disk", media / "TRAVEL" / "repo");
    fs::create_directories(media / "TRAVEL");
    // The copy on the "disk" holds the same three versions as the versioned repository, and uses
    // its password.
    fs::copy(versionedRepository().folder / "repo", media / "TRAVEL" / "repo",
             fs::copy_options::recursive);
    credentials->setSecret(versionedRepository().repository.password,
                           SecretKind::repositoryPassword, travel.id);
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(travel);
    });
    model->refresh();
    load(travel.id);
    ASSERT_THAT(browser.snapshots(), SizeIs(3));
    const auto source = item("source").storedPath;
    const auto oldest = browser.snapshots().back().id;
    // The disk goes; what restic would read is still there, so only asking first stops it.
    unmounted->insert(media / "TRAVEL");
    const std::string sentence = "“Travel disk” is not connected. Connect the disk and try again.";

    // The restore refuses before restic runs: the result is no folder, the status is the connect
    // sentence, and no run is recorded in the destination's history.
    EXPECT_EQ(restore({source}), fs::path());
    EXPECT_EQ(browser.restoreStatus(), sentence);
    EXPECT_THAT(restoreFolders(), IsEmpty());
    EXPECT_THAT(model->history().recentRuns(10, travel.id), IsEmpty());

    // The oldest version's listing is not kept, so opening it would need the disk; it fails with
    // the same sentence and leaves nothing open.
    browser.chooseSnapshot(oldest, *model);
    ASSERT_TRUE(settleBrowser());
    EXPECT_EQ(browser.errorMessage(), sentence);
    EXPECT_EQ(browser.currentSnapshot(), std::nullopt);
    EXPECT_THAT(browser.items(), IsEmpty());

    // The other destination, still reachable, restores normally and shows no "not connected" text.
    load(versions.id);
    EXPECT_NE(restore({item("source").storedPath}), fs::path());
    EXPECT_EQ(browser.restoreStatus().value_or("").find("not connected"), std::string::npos);
}

TEST_F(BrowserModelTest, AnEmptyDestinationLeavesNothingOpen) {
    auto empty = folderDestination("Empty", folder / "empty-repo");
    credentials->setSecret("empty password", SecretKind::repositoryPassword, empty.id);
    // Initializes a repository that holds no versions.
    ResticDriver(resticExecutable, folder / "cache")
        .initializeRepository(RepositoryResolver(credentials).reference(empty));
    configure({versions, empty}, {everything});
    model = makeModel();
    load(versions.id);
    openFolder("source");
    // Loading a destination with no versions clears the version, rows and trail left from the
    // previous destination, and shows no error.
    load(empty.id);
    EXPECT_THAT(browser.snapshots(), IsEmpty());
    EXPECT_EQ(browser.selectedSnapshotID(), std::nullopt);
    EXPECT_EQ(browser.currentSnapshot(), std::nullopt);
    EXPECT_THAT(browser.items(), IsEmpty());
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    EXPECT_EQ(browser.errorMessage(), std::nullopt);
}

TEST_F(BrowserModelTest, FailuresOfListingAndRestoringKeepTheLastGoodState) {
    const auto copy = folder / "copy";
    fs::copy(versionedRepository().folder / "repo", copy, fs::copy_options::recursive);
    auto copied = folderDestination("Copy", copy);
    credentials->setSecret("versions password", SecretKind::repositoryPassword, copied.id);
    configure({copied}, {everything});
    model = makeModel();
    load(copied.id);
    const auto source = item("source");
    const auto reference = model->resolver().reference(copied);

    // Renaming the repository folder puts it out of reach, so the next listing fails.
    fs::rename(copy, folder / "gone");
    // The expected error comes from the driver's own failed `listSnapshots` on the moved
    // repository.
    const auto expected = fullText([&] { model->driver().listSnapshots(reference); });
    browser.open(source);
    ASSERT_TRUE(settleBrowser());
    // The failed open leaves the root listing and its empty trail in place and shows the error.
    EXPECT_EQ(browser.errorMessage(), expected);
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    EXPECT_THAT(names(), ElementsAre("source"));

    browser.setSelection({source.storedPath});
    browser.restoreSelected(*model);
    ASSERT_TRUE(settleBrowser());
    ASSERT_TRUE(browser.restoreStatus());
    // The short form: the message without its suggested fix.
    EXPECT_THAT(expected, StartsWith(*browser.restoreStatus() + " "));
}

TEST_F(BrowserModelTest, AGoodListingAfterAFailedOneClearsTheError) {
    const auto copy = folder / "copy";
    fs::copy(browsingSnapshot().repositoryFolder(), copy, fs::copy_options::recursive);
    auto copied = folderDestination("Copy", copy);
    credentials->setSecret(browsingSnapshot().repository.password, SecretKind::repositoryPassword,
                           copied.id);
    configure({copied}, {everything});
    model = makeModel();
    // No whole listing can be kept, so that every listing needs the repository.
    fs::remove_all(model->snapshotListings()->root());
    // A plain file where the listing root should be means no listing can be kept, so every listing
    // below must read the repository.
    std::ofstream(model->snapshotListings()->root()) << "not a folder";
    load(copied.id);
    // failWhileGone runs a listing with the repository out of reach; it fails.
    const auto failWhileGone = [&](const std::string& folderName) {
        const auto row = item(folderName);
        fs::rename(copy, folder / "gone");
        browser.open(row);
        ASSERT_TRUE(settleBrowser());
        fs::rename(folder / "gone", copy);
        ASSERT_TRUE(browser.errorMessage());
    };

    failWhileGone("other");
    // A successful open after the failure clears the error.
    openFolder("home");
    EXPECT_EQ(browser.errorMessage(), std::nullopt);

    failWhileGone("Documents");
    browser.setQuery("documents");
    // A successful search after a failure clears the error too.
    browser.search();
    ASSERT_TRUE(settleBrowser());
    EXPECT_EQ(browser.errorMessage(), std::nullopt);

    const auto hits = names();
    openFolder("Documents");
    failWhileGone("REPORTS");
    // Back from the failed open returns to the search hits with no new listing and clears the
    // error.
    browser.goBack(*model);
    EXPECT_EQ(names(), hits);
    EXPECT_EQ(browser.errorMessage(), std::nullopt);
}

TEST_F(BrowserModelTest, AListingStartedWhileAVersionOpensCannotKeepTheOldOneOpen) {
    load(versions.id);
    const auto oldest = browser.snapshots().back();
    const auto source = item("source");
    browser.setSelection({source.storedPath});
    // While the chosen version is still loading, `showsChosenVersion` is false and the rows on
    // show belong to the newest version.
    browser.chooseSnapshot(oldest.id, *model);
    EXPECT_FALSE(browser.showsChosenVersion());
    // The newest version's rows are still on show; nothing started from them may win.
    browser.open(source);
    browser.setQuery("a");
    browser.search();
    browser.restoreSelected(*model);
    // The restore asked for from the old rows never starts.
    EXPECT_FALSE(browser.isRestoring());
    ASSERT_TRUE(settleBrowser());
    ASSERT_TRUE(browser.currentSnapshot());
    // Once settled, the chosen oldest version is open at its root: the `open` and `search` issued
    // meanwhile left no trail, and no restore folder was made.
    EXPECT_EQ(browser.currentSnapshot()->id, oldest.id);
    EXPECT_TRUE(browser.showsChosenVersion());
    EXPECT_THAT(browser.breadcrumbs(), IsEmpty());
    EXPECT_THAT(restoreFolders(), IsEmpty());

    // The same holds while another destination loads: its versions must arrive.
    browser.setSelectedRepositoryID(awkward.id);
    browser.loadSnapshots(*model, BrowserModel::Asker::user);
    // This `open` refers to a row of the previous destination and must not displace the new
    // destination's root.
    browser.open(source);
    ASSERT_TRUE(settleBrowser());
    ASSERT_THAT(browser.snapshots(), testing::Not(IsEmpty()));
    EXPECT_EQ(browser.snapshots().front().id, browsingSnapshot().snapshot.id);
    EXPECT_EQ(browser.currentSnapshot()->id, browsingSnapshot().snapshot.id);
    EXPECT_THAT(names(), ElementsAre("home", "other"));
}

TEST_F(BrowserModelTest, ALaterLoadWinsOverAnEarlierOneStillRunning) {
    // Two loads are started back to back without settling in between; only the later destination's
    // version and rows are shown.
    browser.setSelectedRepositoryID(versions.id);
    browser.loadSnapshots(*model, BrowserModel::Asker::user);
    browser.setSelectedRepositoryID(awkward.id);
    browser.loadSnapshots(*model, BrowserModel::Asker::user);
    ASSERT_TRUE(settleBrowser());
    EXPECT_EQ(browser.currentSnapshot()->id, browsingSnapshot().snapshot.id);
    EXPECT_THAT(names(), ElementsAre("home", "other"));

    openFolder("home");
    browser.setQuery("summary");
    browser.search();
    // An `open` issued while a search is still running wins: the trail ends at Documents, not at
    // search hits.
    browser.open(item("Documents"));
    ASSERT_TRUE(settleBrowser());
    EXPECT_THAT(browser.breadcrumbs(), ElementsAre("home", "Documents"));
    EXPECT_THAT(names(), testing::Contains("REPORTS"));
}

} // namespace
} // namespace stowlark::test

namespace stowlark::test {
namespace {

TEST_F(BrowserModelTest, AVersionBrowsedOnceOpensItsFoldersWithoutResticFromThenOn) {
    const auto listings = model->snapshotListings();
    // A kept listing for a version id the repository does not have.
    const std::string gone(64, 'f');
    listings->beginWriting(awkward.id, gone)->finish();
    ASSERT_TRUE(listings->open(awkward.id, gone));

    load(awkward.id);
    const auto version = *browser.currentSnapshot();
    // The versions listed decide which kept listings stay.
    EXPECT_FALSE(fs::exists(listings->entryFolder(awkward.id, gone)));
    QElapsedTimer timer;
    timer.start();
    // The current version's listing is written in the background, so the loop waits up to 120,000
    // ms for it to be kept.
    while (!listings->open(awkward.id, version.id) && timer.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(listings->open(awkward.id, version.id));
    openFolder("home");
    openFolder("Documents");
    const auto documentRows = names();

    // As after a restart: a new model and screen, with the repository out of restic's reach
    // once the versions are listed.
    model = makeModel();
    // The versions are listed while the repository is still reachable. Only after that does the
    // repository move out of restic's reach.
    BrowserModel fresh;
    fresh.setSelectedRepositoryID(awkward.id);
    fresh.loadSnapshots(*model, BrowserModel::Asker::user);
    timer.restart();
    while (fresh.isLoading() && timer.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const MovedRepository unreachable(browsingSnapshot().repositoryFolder());
    // Opens a folder in the fresh browser and waits with no time limit. Reaching the end at all
    // shows that no request got stuck waiting on restic.
    const auto openIn = [&](const std::string& name) {
        const auto found = std::ranges::find(fresh.items(), name, &BrowsedItem::name);
        ASSERT_NE(found, fresh.items().end()) << name;
        fresh.open(*found);
        while (fresh.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    openIn("home");
    openIn("Documents");
    EXPECT_EQ(fresh.errorMessage(), std::nullopt);
    std::vector<std::string> rows;
    for (const auto& row : fresh.items()) {
        rows.push_back(row.name);
    }
    // The rows match the ones listed before the restart, so the folders came from the kept
    // listing.
    EXPECT_EQ(rows, documentRows);
}

} // namespace
} // namespace stowlark::test
