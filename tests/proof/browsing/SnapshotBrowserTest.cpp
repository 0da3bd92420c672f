#include "proof/browsing/SnapshotBrowser.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "engine/output/ResticNode.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// A driver whose restic does not exist: any listing would fail, so an answer proves that
// restic was not run.
std::shared_ptr<ResticDriver> driverWithoutRestic(const test::TemporaryFolder& folder) {
    return std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache");
}

SnapshotBrowser browser(const test::TemporaryFolder& folder, std::vector<std::string> paths) {
    ResticSnapshot snapshot;
    snapshot.id = std::string(64, 'a');
    snapshot.paths = std::move(paths);
    return SnapshotBrowser(driverWithoutRestic(folder), {"/nowhere", "password", {}}, snapshot,
                           [](const std::string& path) { return path; });
}

TEST(SnapshotBrowserTest, AnswersWithoutResticForNoPathsAndBlankQueries) {
    const test::TemporaryFolder folder;
    auto empty = browser(folder, {});
    EXPECT_TRUE(empty.roots().empty());
    for (const char* query : {"", "   ", " \n\t\r "}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(empty.search(query, 200), SnapshotBrowser::SearchResult{});
    }
}

TEST(SnapshotBrowserTest, FailsWithTheDriversErrorWhenResticCannotRun) {
    const test::TemporaryFolder folder;
    auto withPaths = browser(folder, {"/home"});
    EXPECT_THROW(withPaths.roots(), StowlarkError);
    EXPECT_THROW(withPaths.children("/home"), StowlarkError);
    EXPECT_THROW(withPaths.search("x", 1), StowlarkError);
}

TEST(SnapshotBrowserTest, ItemIsASymlinkExactlyWhenItHasALinkTarget) {
    const ResticNode withTarget("l", "file", "/l", std::nullopt, std::nullopt, std::nullopt, "t");
    const ResticNode linkWithoutTarget("m", "symlink", "/m", std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt);
    EXPECT_TRUE(BrowsedItem(withTarget, "/l").isSymlink());
    EXPECT_FALSE(BrowsedItem(linkWithoutTarget, "/m").isSymlink());
    EXPECT_EQ(BrowsedItem(withTarget, "shown").displayPath, "shown");
    EXPECT_EQ(BrowsedItem(withTarget, "shown").id(), "/l");
}

} // namespace
} // namespace stowlark
