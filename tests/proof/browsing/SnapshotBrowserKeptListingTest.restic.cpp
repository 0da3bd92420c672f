/*
 * Tests that a SnapshotBrowser given a SnapshotListingCache and a repository ID, once
 * readWholeListing has kept the snapshot's whole listing, answers roots, children and search
 * exactly as a plain browser that runs restic does, even while restic cannot reach the repository.
 * It also checks that the kept folders and files are owner-only, and that entries cut short,
 * damaged in place, damaged while in use, or planted from another version or destination are never
 * shown: they are answered through restic, logged once as a warning and read again. A read that
 * gives way, is stopped or fails leaves no whole listing. One fixture shares the browsing
 * snapshot's cache folder, a history store that receives the cache's log lines, and a per-test
 * cache.
 */
#include "proof/browsing/SnapshotBrowser.hpp"

#include "core/history/HistoryStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/ListingDamage.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::BrowsingSnapshot;
using test::MovedRepository;

// Browsers that keep the snapshot's whole listing must answer exactly as restic does, and go
// on answering once restic cannot reach the repository.
struct SnapshotBrowserKeptListingTest : ::testing::Test {
    const BrowsingSnapshot& fixture = test::browsingSnapshot();
    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, fixture.cacheFolder());
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    // Entries are written under the test's own folder with the default capacity, and the cache
    // logs to history, which is where damageLogged looks for its warnings.
    std::shared_ptr<SnapshotListingCache> listings = std::make_shared<SnapshotListingCache>(
        folder / "listings", SnapshotListingCache::defaultCapacityBytes, history);
    // A new random ID per test, so entryFolder(repositoryID, snapshot id) names an entry that no
    // earlier test wrote.
    const RepositoryID repositoryID = RepositoryID::random();

    SnapshotBrowser keeping() const {
        return SnapshotBrowser(driver, fixture.repository, fixture.snapshot, shown, listings,
                               repositoryID);
    }
    // plain has no cache, so each of its answers runs restic; it is the reference the keeping
    // browsers are compared with.
    SnapshotBrowser plain() const {
        return SnapshotBrowser(driver, fixture.repository, fixture.snapshot, shown);
    }
    fs::path entry() const { return listings->entryFolder(repositoryID, fixture.snapshot.id); }
    // Besides real folders, the list holds an empty one, one with an uppercase name, the fixture's
    // other path and one that does not exist, so empty and missing answers are compared too.
    std::vector<std::string> folders() const {
        return {fixture.home,
                fixture.home + "/Documents",
                fixture.home + "/Documents/empty",
                fixture.home + "/Documents/REPORTS",
                fixture.other,
                fixture.home + "/no such"};
    }

    // Counts warnings in the "restore" category among at most 1000 entries read from history;
    // tests compare the count before and after to require exactly one new warning.
    std::size_t damageLogged() const {
        std::size_t count = 0;
        for (const auto& line : history->logEntries(std::nullopt, LogLevel::debug, 1000)) {
            // The comparison adds 1 for each matching line and 0 otherwise.
            count += line.category == "restore" && line.level == LogLevel::warning;
        }
        return count;
    }

    // The "shown:" prefix makes displayed paths differ from stored ones, so comparisons also check
    // that each browser applies the display function.
    static std::string shown(const std::string& path) { return "shown:" + path; }
};

/// ResticAnswers is what restic itself answers of the fixture, without a kept listing.
struct ResticAnswers {
    std::vector<BrowsedItem> roots;
    std::vector<std::vector<BrowsedItem>> folders;
    SnapshotBrowser::SearchResult hits;
    SnapshotBrowser::SearchResult reports;

    // folders[i] holds the answer for paths[i], so paths must come in the order the answers were
    // gathered.
    void expectFrom(SnapshotBrowser& browsing, const std::vector<std::string>& paths) const {
        EXPECT_EQ(browsing.roots(), roots);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_EQ(browsing.children(paths[i]), folders[i]);
        }
        EXPECT_EQ(browsing.search("hit-", 200), hits);
        EXPECT_EQ(browsing.search("REPORT", 200), reports);
    }
};

void expectSameAnswers(SnapshotBrowser& kept, SnapshotBrowser& restic,
                       const std::vector<std::string>& folders) {
    EXPECT_EQ(kept.roots(), restic.roots());
    for (const auto& path : folders) {
        SCOPED_TRACE(path);
        EXPECT_EQ(kept.children(path), restic.children(path));
    }
    // The searches cover case that differs from the names, a limit that cuts the hits short, a
    // zero limit, a line break in the query, a fragment of a word, no match with a small limit,
    // and a character that glob patterns treat specially.
    const std::pair<const char*, std::int64_t> searches[] = {
        {"report", 200},      {"HIT-", 200}, {"hit-00", 200}, {"hit-", 10},   {"hit-", 0},
        {"line\nbreak", 200}, {"caf", 200},  {"no match", 5}, {"glob*", 200},
    };
    for (const auto& [query, limit] : searches) {
        SCOPED_TRACE(testing::Message() << query << " " << limit);
        EXPECT_EQ(kept.search(query, limit), restic.search(query, limit));
    }
}

TEST_F(SnapshotBrowserKeptListingTest, AnswersFromTheKeptListingAsResticDoesWithoutRunningIt) {
    auto browsing = keeping();
    // A browser with a cache but no entry yet has no whole listing until readWholeListing writes
    // one.
    EXPECT_FALSE(browsing.hasWholeListing());
    ASSERT_TRUE(browsing.readWholeListing());
    EXPECT_TRUE(browsing.hasWholeListing());

    auto restic = plain();
    // fresh is made before the repository is moved, so its answers under the move can come only
    // from the kept entry.
    auto fresh = keeping();
    // Computed before the repository goes, from restic itself.
    std::vector<std::vector<BrowsedItem>> expected;
    for (const auto& path : folders()) {
        expected.push_back(restic.children(path));
    }
    const auto roots = restic.roots();
    const auto hits = restic.search("hit-", 200);
    {
        // For this scope restic cannot reach the repository, so any answer that needed restic
        // would fail.
        const MovedRepository unreachable(fixture.repositoryFolder());
        // A new browser, as after a restart, opens the entry kept on disk.
        EXPECT_TRUE(fresh.hasWholeListing());
        EXPECT_EQ(fresh.roots(), roots);
        for (std::size_t i = 0; i < folders().size(); ++i) {
            SCOPED_TRACE(folders()[i]);
            EXPECT_EQ(fresh.children(folders()[i]), expected[i]);
        }
        EXPECT_EQ(fresh.search("hit-", 200), hits);
    }
    // After the scope closes, one more browser from the kept entry is checked against restic over
    // every folder and the full set of searches.
    auto again = keeping();
    expectSameAnswers(again, restic, folders());
}

TEST_F(SnapshotBrowserKeptListingTest, KeepsFilesAndFoldersPrivate) {
    // With the umask cleared, any permission beyond the owner's could only come from the modes the
    // cache itself sets.
    const test::ScopedUmask open(0);
    ASSERT_TRUE(keeping().readWholeListing());
    // The cache root, the entry's parent folder and the entry itself must each be owner read,
    // write and search only.
    for (const auto& path : {listings->root(), entry().parent_path(), entry()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // Every file in the entry must be owner read and write only.
    for (const auto& file : fs::directory_iterator(entry())) {
        SCOPED_TRACE(file.path());
        EXPECT_EQ(file.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(SnapshotBrowserKeptListingTest, AnEntryCutShortOrDamagedIsNeverShownAndIsReadAgain) {
    ASSERT_TRUE(keeping().readWholeListing());
    const auto whole = plain().children(fixture.home + "/Documents");
    const auto nodes = entry() / SnapshotListingFiles::nodes;
    // size is taken from the first read; each case ends by reading the entry again, so the next
    // case damages an entry written whole.
    const auto size = fs::file_size(nodes);

    struct Case {
        const char* label;
        std::function<void()> damage;
    } cases[] = {
        {"no manifest", [&] { fs::remove(entry() / SnapshotListingFiles::manifest); }},
        {"nodes cut short", [&] { fs::resize_file(nodes, size / 2); }},
        {"manifest garbled",
         [&] { std::ofstream(entry() / SnapshotListingFiles::manifest) << "{\"format\":"; }},
        {"records overwritten",
         [&] {
             // Lengths in every header become huge: no record holds together any more.
             std::fstream file(nodes, std::ios::in | std::ios::out | std::ios::binary);
             // Writing from the start as many bytes as the file holds changes its content but not
             // its length.
             const std::string ones(size, '\xff');
             file.write(ones.data(), static_cast<std::streamsize>(ones.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.damage();
        auto browsing = keeping();
        // The damaged entry must not show: the answer still equals restic's.
        EXPECT_EQ(browsing.children(fixture.home + "/Documents"), whole);
        // The entry was dropped rather than used, so the browser has no whole listing.
        EXPECT_FALSE(browsing.hasWholeListing());
        // Reading again rewrites the entry, and a new browser then answers from it.
        EXPECT_TRUE(browsing.readWholeListing());
        EXPECT_EQ(keeping().children(fixture.home + "/Documents"), whole);
    }
}

// A kept listing damaged in place answers exactly as restic does: the damage is found before
// the entry is used, the entry is dropped, the Log says so once, and it is read again. The
// largest folder, a nested one and a search stand for every answer, so that each case runs
// restic only a few times.
TEST_F(SnapshotBrowserKeptListingTest, EveryDamagedEntryIsAnsweredAsResticAnswers) {
    auto restic = plain();
    const std::vector<std::string> paths = {fixture.home + "/many",
                                            fixture.home + "/Documents/REPORTS"};
    std::vector<std::vector<BrowsedItem>> folders;
    for (const auto& path : paths) {
        folders.push_back(restic.children(path));
    }
    const auto hits = restic.search("hit-", 200);
    const auto expectFrom = [&](SnapshotBrowser& browsing) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_EQ(browsing.children(paths[i]), folders[i]);
        }
        EXPECT_EQ(browsing.search("hit-", 200), hits);
    };
    // Each damage starts from an entry just written whole, then changes it in place.
    for (const auto& damage : test::listingDamages()) {
        SCOPED_TRACE(damage.label);
        ASSERT_TRUE(keeping().readWholeListing());
        damage.apply(entry());
        // The count is taken before the browser opens, so exactly one warning is required per
        // damaged entry.
        const auto logged = damageLogged();
        auto browsing = keeping();
        expectFrom(browsing);
        EXPECT_EQ(damageLogged(), logged + 1);
        // After the damaged entry is found and dropped, a read writes it again and a new browser
        // must take it as whole.
        EXPECT_TRUE(browsing.readWholeListing());
        auto again = keeping();
        ASSERT_TRUE(again.hasWholeListing());
        expectFrom(again);
    }
}

// Damage made while the entry is in use (files cut short under a browser, records changed in
// place after the check with their times put back) is answered through restic too.
TEST_F(SnapshotBrowserKeptListingTest, DamageWhileInUseIsAnsweredAsResticAnswers) {
    auto restic = plain();
    const std::vector<std::string> paths = {fixture.home, fixture.home + "/Documents",
                                            fixture.home + "/many"};
    // folders is left empty here and filled below, in the order of paths.
    ResticAnswers expected{
        restic.roots(), {}, restic.search("hit-", 200), restic.search("REPORT", 200)};
    for (const auto& path : paths) {
        expected.folders.push_back(restic.children(path));
    }
    {
        SCOPED_TRACE("every file cut short under a browser");
        // The browser opens an intact entry; only then is each of its files truncated to zero
        // bytes.
        ASSERT_TRUE(keeping().readWholeListing());
        auto browsing = keeping();
        ASSERT_TRUE(browsing.hasWholeListing());
        for (const auto& file : fs::directory_iterator(entry())) {
            fs::resize_file(file.path(), 0);
        }
        // Answers must still match restic's even though the entry was whole when the browser
        // opened it.
        expected.expectFrom(browsing, paths);
    }
    for (const auto& damage : test::listingDamages()) {
        // Only these three damages are applied unnoticed here; the test above applies every damage
        // the usual way.
        if (damage.label != "a record's path byte changed" &&
            damage.label != "a parents offset zeroed" && damage.label != "offsets zeroed") {
            continue;
        }
        SCOPED_TRACE(damage.label + " after the check");
        ASSERT_TRUE(keeping().readWholeListing());
        test::applyUnnoticed(damage, entry());
        auto browsing = keeping();
        expected.expectFrom(browsing, paths);
    }
}

// A version's whole kept listing put in another version's folder, or the same version's of
// another destination, is never shown as this one: the browser answers as restic does, the
// Log says so once, and the listing is read again. The later version lacks the "hit-" files.
TEST_F(SnapshotBrowserKeptListingTest, AnotherVersionsOrDestinationsWholeEntryIsNeverShown) {
    // A repository of its own with two versions: the first holds 40 hit files, the second is
    // backed up after they are removed.
    const auto source = folder / "two versions";
    test::writeFile(source / "notes.txt", "notes");
    for (int i = 0; i < 40; ++i) {
        test::writeFile(source / "hits" / fmt::format("hit-{:02}.txt", i), "hit");
    }
    const ResticRepositoryReference repository{(folder / "repo").string(), "two versions", {}};
    driver->initializeRepository(repository);
    driver->backup(repository, {source.string()}, {}, {"with-hits"}, "host", false, false);
    fs::remove_all(source / "hits");
    driver->backup(repository, {source.string()}, {}, {"without-hits"}, "host", false, false);
    const auto withHits = driver->listSnapshots(repository, {}, {}, {"with-hits"}).at(0);
    const auto withoutHits = driver->listSnapshots(repository, {}, {}, {"without-hits"}).at(0);
    // The reference is restic's own answer for the first version: 40 hits, below the limit of 200.
    const auto hits = SnapshotBrowser(driver, repository, withHits, shown).search("hit-", 200);
    ASSERT_EQ(hits.items.size(), 40u);
    const auto otherDestination = RepositoryID::random();
    const auto browser = [&](const ResticSnapshot& version, const RepositoryID& destination) {
        return SnapshotBrowser(driver, repository, version, shown, listings, destination);
    };
    const auto entryOf = [&](const ResticSnapshot& version, const RepositoryID& destination) {
        return listings->entryFolder(destination, version.id);
    };
    // Renaming leaves no entry at the source; the copy and hard-link cases leave one there.
    const auto move = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    const struct Case {
        const char* label;
        const ResticSnapshot* version;
        const RepositoryID* destination;
        std::function<void(const fs::path&, const fs::path&)> put;
    } cases[] = {
        {"the later version's entry moved", &withoutHits, &repositoryID, move},
        {"the later version's entry copied", &withoutHits, &repositoryID,
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
         }},
        {"the later version's entry hard-linked", &withoutHits, &repositoryID,
         [](const fs::path& from, const fs::path& to) {
             // Hard links make the planted files the very files of the later version's entry.
             fs::create_directory(to);
             for (const auto& file : fs::directory_iterator(from)) {
                 fs::create_hard_link(file.path(), to / file.path().filename());
             }
         }},
        {"the same version's entry of another destination", &withHits, &otherDestination, move},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both entries are written whole first, so each case plants a complete, well-formed
        // listing.
        ASSERT_TRUE(browser(withHits, repositoryID).readWholeListing());
        ASSERT_TRUE(browser(*c.version, *c.destination).readWholeListing());
        // The first version's entry is replaced by the other's, at the path where the first
        // version's browser looks.
        fs::remove_all(entryOf(withHits, repositoryID));
        c.put(entryOf(*c.version, *c.destination), entryOf(withHits, repositoryID));
        const auto logged = damageLogged();
        auto browsing = browser(withHits, repositoryID);
        // The answer matches restic's, and the one new warning below shows the planted entry was
        // found and dropped.
        EXPECT_EQ(browsing.search("hit-", 200), hits);
        EXPECT_EQ(damageLogged(), logged + 1);
        EXPECT_TRUE(browsing.readWholeListing());
        auto again = browser(withHits, repositoryID);
        ASSERT_TRUE(again.hasWholeListing());
        EXPECT_EQ(again.search("hit-", 200), hits);
        // Reading again and opening the rewritten entry logs nothing more.
        EXPECT_EQ(damageLogged(), logged + 1);
    }
}

TEST_F(SnapshotBrowserKeptListingTest, AReadThatGivesWayOrIsStoppedStaysPartial) {
    {
        auto browsing = keeping();
        // The second argument is asked whether to give way; it answers yes on its first call, so
        // the read returns false.
        int asked = 0;
        EXPECT_FALSE(browsing.readWholeListing({}, [&] { return ++asked > 0; }));
        EXPECT_FALSE(browsing.hasWholeListing());
    }
    {
        // The stop is requested before the read begins, so the read fails with Canceled.
        std::stop_source stop;
        stop.request_stop();
        auto browsing = keeping();
        test::expectError<StowlarkError::Canceled>(
            [&] { browsing.readWholeListing(stop.get_token()); });
        EXPECT_FALSE(browsing.hasWholeListing());
    }
    // Neither attempt left a manifest, and a later read still succeeds.
    EXPECT_FALSE(fs::exists(entry() / SnapshotListingFiles::manifest));
    EXPECT_TRUE(keeping().readWholeListing());
}

TEST_F(SnapshotBrowserKeptListingTest, AFailedReadKeepsNothingAndPassesTheErrorUp) {
    // Only the password differs from the fixture's repository, so the read fails with
    // WrongPassword.
    auto wrongPassword = fixture.repository;
    wrongPassword.password = "not the password";
    SnapshotBrowser browsing(driver, wrongPassword, fixture.snapshot, shown, listings,
                             repositoryID);
    test::expectError<StowlarkError::WrongPassword>([&] { browsing.readWholeListing(); });
    // The error passed up from readWholeListing, and nothing was kept.
    EXPECT_FALSE(browsing.hasWholeListing());
}

} // namespace
} // namespace stowlark
