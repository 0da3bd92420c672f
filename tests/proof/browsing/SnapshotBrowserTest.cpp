/*
 * Tests SnapshotBrowser with a driver whose restic executable does not exist, so any answer shows
 * that restic was not needed and any restic call surfaces the driver's error. It covers a kept
 * folder written in one locale and shown in another's order, answers for a snapshot with no paths
 * and for blank queries, the failure of each call that needs restic, and how BrowsedItem decides
 * it is a symlink and keeps its display path apart from its stored path.
 */
#include "proof/browsing/SnapshotBrowser.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// A driver whose restic does not exist: any listing would fail, so an answer proves that
// restic was not run.
std::shared_ptr<ResticDriver> driverWithoutRestic(const test::TemporaryFolder& folder) {
    // The executable path names nothing inside the temporary folder, so every restic run fails.
    return std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache");
}

SnapshotBrowser browser(const test::TemporaryFolder& folder, std::vector<std::string> paths) {
    ResticSnapshot snapshot;
    // A 64-character snapshot identifier; "/nowhere" is never reached because restic cannot start.
    snapshot.id = std::string(64, 'a');
    snapshot.paths = std::move(paths);
    return SnapshotBrowser(driverWithoutRestic(folder), {"/nowhere", "password", {}}, snapshot,
                           [](const std::string& path) { return path; });
}

// A kept folder is sorted once, when it is written, in that day's locale; a browser in
// another locale must still show the order of its own.
TEST(SnapshotBrowserTest, AKeptFolderIsShownInTheOrderOfTheBrowsersLocale) {
    // writtenIn pins the locale while the entry is written, readIn while it is browsed; names
    // holds the order expected in readIn's locale.
    struct Case {
        const char* writtenIn;
        const char* readIn;
        std::vector<std::string> names;
    } cases[] = {
        {"sv_SE", "sv_SE", {"sub", "a.txt", "z.txt", "\u00e4.txt"}},
        {"sv_SE", "en_US", {"sub", "a.txt", "\u00e4.txt", "z.txt"}},
        {"en_US", "sv_SE", {"sub", "a.txt", "z.txt", "\u00e4.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writtenIn << " then " << c.readIn);
        const test::TemporaryFolder folder;
        const auto listings = std::make_shared<SnapshotListingCache>(folder / "listings");
        const auto repositoryID = RepositoryID::random();
        ResticSnapshot snapshot;
        snapshot.id = std::string(64, 'a');
        snapshot.paths = {"/home"};
        {
            const test::PinnedLocale locale(c.writtenIn);
            // The entry is written straight through the cache, with names in no sorted order and
            // "home" and "sub" as folders.
            auto writer = listings->beginWriting(repositoryID, snapshot.id);
            ASSERT_TRUE(writer);
            for (const char* name : {"home", "z.txt", "\u00e4.txt", "sub", "a.txt"}) {
                const std::string path =
                    std::string(name) == "home" ? "/home" : "/home/" + std::string(name);
                const bool isFolder = std::string(name) == "home" || std::string(name) == "sub";
                writer->add(ResticNode(name, isFolder ? "dir" : "file", path, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt));
            }
            writer->finish();
        }
        const test::PinnedLocale locale(c.readIn);
        // With this driver restic cannot run, so children can only come from the kept entry.
        SnapshotBrowser browsing(
            driverWithoutRestic(folder), {"/nowhere", "password", {}}, snapshot,
            [](const std::string& path) { return path; }, listings, repositoryID);
        std::vector<std::string> names;
        for (const auto& item : browsing.children("/home")) {
            names.push_back(item.name);
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST(SnapshotBrowserTest, AnswersWithoutResticForNoPathsAndBlankQueries) {
    const test::TemporaryFolder folder;
    // With no paths, roots is empty without running restic.
    auto empty = browser(folder, {});
    EXPECT_TRUE(empty.roots().empty());
    // Queries that are empty or only whitespace return an empty SearchResult at once, without
    // restic.
    for (const char* query : {"", "   ", " \n\t\r "}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(empty.search(query, 200), SnapshotBrowser::SearchResult{});
    }
}

TEST(SnapshotBrowserTest, FailsWithTheDriversErrorWhenResticCannotRun) {
    const test::TemporaryFolder folder;
    // With one path, each call needs restic, and the driver's StowlarkError passes through.
    auto withPaths = browser(folder, {"/home"});
    EXPECT_THROW(withPaths.roots(), StowlarkError);
    EXPECT_THROW(withPaths.children("/home"), StowlarkError);
    EXPECT_THROW(withPaths.search("x", 1), StowlarkError);
}

TEST(SnapshotBrowserTest, ItemIsASymlinkByItsTypeOrItsLinkTarget) {
    const struct {
        const char* type;
        std::optional<std::string> target;
        bool isSymlink;
    } cases[] = {
        // restic 0.14 prints a link without its target.
        {"symlink", std::nullopt, true}, {"symlink", "t", true},       {"file", "t", true},
        {"file", std::nullopt, false},   {"dir", std::nullopt, false},
    };
    // A node is a symlink when its type says so, even without a target, or when it has a link
    // target whatever its type; a file or dir without a target is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.target ? " with a target" : ""));
        const ResticNode node("l", c.type, "/l", std::nullopt, std::nullopt, std::nullopt,
                              c.target);
        EXPECT_EQ(BrowsedItem(node, "/l").isSymlink(), c.isSymlink);
    }
    const ResticNode file("l", "file", "/l", std::nullopt, std::nullopt, std::nullopt, "t");
    // The second constructor argument becomes displayPath, while id() is the node's stored path
    // "/l".
    EXPECT_EQ(BrowsedItem(file, "shown").displayPath, "shown");
    EXPECT_EQ(BrowsedItem(file, "shown").id(), "/l");
}

} // namespace
} // namespace stowlark
