/*
 * Tests SnapshotBrowser against a real restic repository: most tests use the shared browsing
 * fixture, and one builds its own repository from a relative-path backup. The fixture gives each
 * test a fresh temporary folder and a driver that uses the fixture's cache folder. Its browser
 * helper maps each stored path to a "shown:" display path, so the tests can tell the two apart.
 * The tests cover roots in snapshot order, the order of children, per-path caching and
 * invalidation, search with case folding and limits, and errors from the driver reaching the
 * caller.
 */
#include "proof/browsing/SnapshotBrowser.hpp"

#include "core/history/HistoryStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using test::BrowsingSnapshot;
using test::MovedRepository;

// The browsing snapshot is shared by reference across tests; only the folder and the driver are
// new for each test.
struct SnapshotBrowserTest : ::testing::Test {
    const BrowsingSnapshot& fixture = test::browsingSnapshot();
    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, fixture.cacheFolder());

    // The display mapper prefixes "shown:", so "/home/x" displays as "shown:/home/x" while its
    // storedPath stays "/home/x".
    SnapshotBrowser browser(ResticSnapshot snapshot) const {
        return SnapshotBrowser(driver, fixture.repository, std::move(snapshot),
                               [](const std::string& path) { return "shown:" + path; });
    }
    SnapshotBrowser browser() const { return browser(fixture.snapshot); }
    std::string documents() const { return fixture.home + "/Documents"; }
};

// Keeps the items' order, so comparing the result with a vector also checks the order.
std::vector<std::string> names(const std::vector<BrowsedItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.name);
    }
    return result;
}

TEST_F(SnapshotBrowserTest, RootsAreTheBackedUpFoldersInTheSnapshotsOrder) {
    auto snapshot = fixture.snapshot;
    // With paths [A, B], reversing and then inserting gives [B, missing, A]; the roots must be B
    // then A, keeping the snapshot's order and skipping the folder the snapshot lacks.
    std::reverse(snapshot.paths.begin(), snapshot.paths.end());
    snapshot.paths.insert(snapshot.paths.begin() + 1, fixture.home + "/no such folder");
    const auto roots = browser(snapshot).roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].storedPath, snapshot.paths[0]);
    EXPECT_EQ(roots[1].storedPath, snapshot.paths[2]);
    EXPECT_EQ(roots[0].displayPath, "shown:" + snapshot.paths[0]);
    EXPECT_TRUE(roots[0].isDirectory);
}

// "restic backup oldbox" run in a folder records the folder's absolute path, but keeps the
// folder at the top of the snapshot's tree, with both engines: it is shown there, with what it
// holds, and never as an empty list.
TEST_F(SnapshotBrowserTest, ABackupMadeWithARelativePathShowsWhatItHolds) {
    const auto work = folder / "work";
    test::writeFile(work / "oldbox" / "letter.txt", "dear");
    test::writeFile(work / "oldbox" / "photos" / "cat.jpg", "cat");
    const ResticRepositoryReference reference{(folder / "repo").string(), "relative", {}};
    driver->initializeRepository(reference);
    // restic runs through the shell from inside work, so it gets the relative argument "oldbox";
    // the test stops unless the exit status is 0.
    const auto command = "cd '" + work.string() + "' && RESTIC_PASSWORD=relative '" +
                         test::resticExecutable + "' -r '" + reference.location +
                         "' --no-cache -q backup oldbox >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto snapshots = driver->listSnapshots(reference);
    ASSERT_EQ(snapshots.size(), 1u);
    // The recorded path is absolute even though restic was given a relative one.
    ASSERT_EQ(snapshots[0].paths, std::vector<std::string>{(work / "oldbox").string()});

    SnapshotBrowser browsing(driver, reference, snapshots[0],
                             [](const std::string& path) { return path; });
    const auto roots = browsing.roots();
    ASSERT_EQ(roots.size(), 1u);
    // The root is still the path inside the snapshot's tree, not the recorded absolute path.
    EXPECT_EQ(roots[0].storedPath, "/oldbox");
    EXPECT_TRUE(roots[0].isDirectory);
    // The folder "photos" comes before the file "letter.txt", even though it sorts later by name.
    EXPECT_EQ(names(browsing.children(roots[0].storedPath)),
              (std::vector<std::string>{"photos", "letter.txt"}));

    // Read from the snapshot's kept listing, the top of the tree shows the same.
    const auto history = std::make_shared<HistoryStore>(folder / "history.sqlite");
    const auto listings = std::make_shared<SnapshotListingCache>(
        folder / "listings", SnapshotListingCache::defaultCapacityBytes, history);
    SnapshotBrowser keeping(
        driver, reference, snapshots[0], [](const std::string& path) { return path; }, listings,
        RepositoryID::random());
    // Reads the whole listing into the kept listings; the roots and children that follow are
    // checked against what was stored.
    ASSERT_TRUE(keeping.readWholeListing({}));
    const auto kept = keeping.roots();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].storedPath, "/oldbox");
    EXPECT_EQ(names(keeping.children("/oldbox")),
              (std::vector<std::string>{"photos", "letter.txt"}));
}

TEST_F(SnapshotBrowserTest, ChildrenAreSortedWithFoldersFirstAndAwkwardNamesIntact) {
    auto browsing = browser();
    const auto children = browsing.children(documents());
    // Folders come first, then files ignoring case ("a.txt" before "B.txt"), with runs of digits
    // compared as numbers ("file9" before "file10").
    const std::vector<std::string> expected{"empty",
                                            "REPORTS",
                                            "a.txt",
                                            "B.txt",
                                            "caf\xef\xbf\xbd.txt",
                                            "file9",
                                            "file10",
                                            BrowsingSnapshot::globName,
                                            "line\nbreak.txt",
                                            "link",
                                            "monthly-report.pdf",
                                            "with space.txt"};
    EXPECT_EQ(names(children), expected);
    for (const auto& child : children) {
        SCOPED_TRACE(child.name);
        // Each child's stored path is the parent's text, a slash, then the name.
        EXPECT_EQ(child.storedPath, documents() + "/" + child.name);
        EXPECT_EQ(child.displayPath, "shown:" + child.storedPath);
        EXPECT_EQ(child.isDirectory, child.name == "empty" || child.name == "REPORTS");
        // Known by its type on every restic: 0.14 prints no link target.
        EXPECT_EQ(child.isSymlink(), child.name == "link");
    }
    // An empty folder gives an empty list, not an error.
    EXPECT_TRUE(browsing.children(documents() + "/empty").empty());
}

TEST_F(SnapshotBrowserTest, ASecondOpeningIsAnsweredWithoutRestic) {
    auto browsing = browser();
    const auto first = browsing.children(documents());
    const auto empty = browsing.children(documents() + "/empty");
    {
        // While `unreachable` lives, restic cannot reach the repository, so only cached answers
        // can succeed.
        const MovedRepository unreachable(fixture.repositoryFolder());
        EXPECT_EQ(browsing.children(documents()), first);
        EXPECT_TRUE(browsing.children(documents() + "/empty").empty());
        // The key is the exact text: with a trailing slash it is another folder, whose
        // listing fails and leaves the cache as it was.
        EXPECT_THROW(browsing.children(documents() + "/"), StowlarkError);
        // The home folder was never listed, so it must go to restic and fail.
        EXPECT_THROW(browsing.children(fixture.home), StowlarkError);
        // The failed listings did not disturb the entries cached before them.
        EXPECT_EQ(browsing.children(documents()), first);
        // This drops every cached listing, so the next call needs restic and throws.
        browsing.invalidate();
        EXPECT_THROW(browsing.children(documents()), StowlarkError);
    }
    // Once the repository is back, a fresh listing equals the first one.
    EXPECT_EQ(browsing.children(documents()), first);
}

TEST_F(SnapshotBrowserTest, SearchMatchesNamesIgnoringCase) {
    auto browsing = browser();
    // Whitespace at the ends of the query is dropped, but a newline inside it is kept, as the
    // "line\nbreak" search shows.
    const auto reports = browsing.search(" Report\n", 200);
    EXPECT_EQ(names(reports.items), (std::vector<std::string>{"REPORTS", "monthly-report.pdf"}));
    EXPECT_FALSE(reports.wasTruncated);
    // With no match, the result equals a default SearchResult: no items and not truncated.
    EXPECT_EQ(browsing.search("nothing matches this", 200), SnapshotBrowser::SearchResult{});
    EXPECT_EQ(names(browsing.search("line\nbreak", 200).items),
              (std::vector<std::string>{"line\nbreak.txt"}));
}

TEST_F(SnapshotBrowserTest, SearchStopsAtItsLimit) {
    auto browsing = browser();
    struct Case {
        const char* query;
        std::int64_t limit;
        std::size_t count;
        bool truncated;
    } cases[] = {
        {"hit-00", 200, 10, false}, {"HIT-", 200, 200, true}, {"hit-", 10, 10, true},
        {"hit-", 0, 0, true},       {"hit-", -1, 0, true},    {"no match", 0, 0, true},
        {"no match", 5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query << " " << c.limit);
        const auto result = browsing.search(c.query, c.limit);
        EXPECT_EQ(result.items.size(), c.count);
        EXPECT_EQ(result.wasTruncated, c.truncated);
        // Items are in plain std::string order of their names.
        EXPECT_TRUE(std::is_sorted(
            result.items.begin(), result.items.end(),
            [](const BrowsedItem& a, const BrowsedItem& b) { return a.name < b.name; }));
    }
}

TEST_F(SnapshotBrowserTest, FailingListingsPassTheDriversErrorUp) {
    auto wrongPassword = fixture.repository;
    wrongPassword.password = "not the password";
    SnapshotBrowser browsing(driver, wrongPassword, fixture.snapshot,
                             [](const std::string& path) { return path; });
    // The same WrongPassword error reaches the caller from roots, children and search alike.
    test::expectError<StowlarkError::WrongPassword>([&] { browsing.roots(); });
    test::expectError<StowlarkError::WrongPassword>([&] { browsing.children(documents()); });
    test::expectError<StowlarkError::WrongPassword>([&] { browsing.search("a", 5); });
}

} // namespace
} // namespace stowlark
