/*
 * Tests SnapshotListingCache. An entry is keyed by a repository ID and a 64-character snapshot
 * identifier, written through beginWriting, add and finish, and then opened as a listing that
 * answers children, node lookups and search. Other tests cover refusing identifiers that cannot be
 * paths, keepOnly dropping the entries of vanished snapshots in one repository only, and
 * trimToCapacity dropping the least recently used entry when the byte total exceeds the capacity.
 */
#include "proof/browsing/SnapshotListingCache.hpp"

#include "engine/output/ResticNode.hpp"
#include "proof/browsing/BrowsingOrder.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// Three distinct 64-character identifiers that the cache accepts; the identifier test shows that
// 65 characters, upper case, a slash or dots are refused.
const std::string first(64, 'a');
const std::string second(64, 'b');
const std::string third(64, 'c');

// Writes one entry holding a "home" folder and `files` file nodes, so the entry's size grows with
// `files`; ASSERT_TRUE here returns only from this helper.
void keep(const SnapshotListingCache& cache, const RepositoryID& repository,
          const std::string& snapshot, int files) {
    auto writer = cache.beginWriting(repository, snapshot);
    ASSERT_TRUE(writer);
    writer->add(
        ResticNode("home", "dir", "/home", std::nullopt, "drwx------", std::nullopt, std::nullopt));
    for (int i = 0; i < files; ++i) {
        const auto name = "file-" + std::to_string(i);
        writer->add(
            ResticNode(name, "file", "/home/" + name, i, "-rw-------", std::nullopt, std::nullopt));
    }
    writer->finish();
}

TEST(SnapshotListingCacheTest, AnswersFoldersInBrowsingOrderAndSearchesInResticsOrder) {
    const test::TemporaryFolder folder;
    const SnapshotListingCache cache(folder / "listings");
    const auto repository = RepositoryID::random();
    {
        auto writer = cache.beginWriting(repository, first);
        const Date modified{std::chrono::seconds(1'700'000'000)};
        const ResticNode nodes[] = {
            {"home", "dir", "/home", std::nullopt, "drwx------", modified, std::nullopt},
            {"Zeta.txt", "file", "/home/Zeta.txt", 0, "-rw-------", modified, std::nullopt},
            {"sub", "dir", "/home/sub", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            {"deep ZETA", "file", "/home/sub/deep ZETA", 7, std::nullopt, std::nullopt,
             std::nullopt},
            {"link", "symlink", "/home/link", std::nullopt, "Lrwxrwxrwx", std::nullopt, "Zeta.txt"},
        };
        for (const auto& node : nodes) {
            writer->add(node);
        }
        writer->finish();
        const auto listing = cache.open(repository, first);
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->nodeCount(), 5u);
        EXPECT_EQ(listing->orderName(), BrowsingOrder::orderName());
        // Browsing order puts the folder "sub" first, then the files ignoring case, so "link"
        // comes before "Zeta.txt".
        EXPECT_EQ(listing->children("/home"),
                  (std::vector<ResticNode>{nodes[2], nodes[4], nodes[1]}));
        EXPECT_EQ(listing->children("/"), std::vector<ResticNode>{nodes[0]});
        // "/home/" is a different key from "/home", so it has no children.
        EXPECT_EQ(listing->children("/home/"), std::vector<ResticNode>{});
        EXPECT_EQ(listing->node("/home/sub/deep ZETA"), nodes[3]);
        EXPECT_EQ(listing->node("/home/none"), std::nullopt);
        std::vector<ResticNode> found;
        // Returning true keeps the search going. Results come in the order the nodes were written,
        // and only names are matched, ignoring case, so the link whose target is "Zeta.txt" is not
        // found.
        listing->search("zeta", [&](ResticNode node) {
            found.push_back(std::move(node));
            return true;
        });
        EXPECT_EQ(found, (std::vector<ResticNode>{nodes[1], nodes[3]}));
        found.clear();
        // Returning false stops the search after the first match.
        listing->search("zeta", [&](ResticNode node) {
            found.push_back(std::move(node));
            return false;
        });
        EXPECT_EQ(found, std::vector<ResticNode>{nodes[1]});
    }
}

TEST(SnapshotListingCacheTest, AnIdentifierThatIsNotResticsIsNeverAPath) {
    const test::TemporaryFolder folder;
    const SnapshotListingCache cache(folder / "listings");
    const auto repository = RepositoryID::random();
    for (const std::string& snapshot :
         std::vector<std::string>{"", "..", "../../etc", "ABCDEF", "a/b", std::string(65, 'a')}) {
        SCOPED_TRACE(snapshot);
        // A refused identifier gives no folder, no writer and no listing.
        EXPECT_TRUE(cache.entryFolder(repository, snapshot).empty());
        EXPECT_FALSE(cache.beginWriting(repository, snapshot));
        EXPECT_FALSE(cache.open(repository, snapshot));
    }
    // No refused identifier created even the cache's root folder.
    EXPECT_FALSE(fs::exists(folder / "listings"));
}

TEST(SnapshotListingCacheTest, DropsEntriesOfSnapshotsThatAreGoneAndOnlyThose) {
    const test::TemporaryFolder folder;
    const SnapshotListingCache cache(folder / "listings");
    const auto repository = RepositoryID::random();
    const auto other = RepositoryID::random();
    keep(cache, repository, first, 1);
    keep(cache, repository, second, 1);
    keep(cache, other, first, 1);
    // The third identifier has no entry and is ignored; the other repository's entry with the
    // first identifier survives.
    cache.keepOnly(repository, {second, third});
    EXPECT_FALSE(cache.open(repository, first));
    EXPECT_TRUE(cache.open(repository, second));
    EXPECT_TRUE(cache.open(other, first));
}

TEST(SnapshotListingCacheTest, HoldsItsTotalUnderTheCapacityDroppingTheLeastRecentlyUsed) {
    const test::TemporaryFolder folder;
    const auto repository = RepositoryID::random();
    // This cache has no limit and is used only to measure one entry's bytes on disk; it shares its
    // folder with the capped cache below.
    const SnapshotListingCache unlimited(folder / "listings");
    keep(unlimited, repository, first, 1000);
    const auto entryBytes = [&](const std::string& snapshot) {
        std::uint64_t total = 0;
        for (const auto& file :
             fs::directory_iterator(unlimited.entryFolder(repository, snapshot))) {
            total += file.file_size();
        }
        return total;
    };
    const auto oneEntry = entryBytes(first);
    // The capacity is 2.5 entries: if one entry takes 40000 bytes, the cap is 100000, so three
    // entries (120000) exceed it and exactly one must go.
    const SnapshotListingCache cache(folder / "listings", oneEntry * 2 + oneEntry / 2);
    keep(cache, repository, second, 1000);
    // The first entry was used last, so the second is the oldest when the third comes.
    const auto ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The test sets recency through the files' write times, making the second entry an hour old.
    for (const auto& file : fs::directory_iterator(cache.entryFolder(repository, second))) {
        fs::last_write_time(file.path(), ago);
    }
    keep(cache, repository, third, 1000);
    // Trimming removes only the oldest entry, the second, leaving two entries under the 2.5-entry
    // cap.
    cache.trimToCapacity();
    EXPECT_TRUE(cache.open(repository, first));
    EXPECT_FALSE(fs::exists(cache.entryFolder(repository, second)));
    EXPECT_TRUE(cache.open(repository, third));
}

} // namespace
} // namespace stowlark
