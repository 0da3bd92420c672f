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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.target ? " with a target" : ""));
        const ResticNode node("l", c.type, "/l", std::nullopt, std::nullopt, std::nullopt,
                              c.target);
        EXPECT_EQ(BrowsedItem(node, "/l").isSymlink(), c.isSymlink);
    }
    const ResticNode file("l", "file", "/l", std::nullopt, std::nullopt, std::nullopt, "t");
    EXPECT_EQ(BrowsedItem(file, "shown").displayPath, "shown");
    EXPECT_EQ(BrowsedItem(file, "shown").id(), "/l");
}

} // namespace
} // namespace stowlark
