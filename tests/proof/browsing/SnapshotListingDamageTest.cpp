#include "proof/browsing/SnapshotListing.hpp"

#include "core/history/HistoryStore.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"
#include "proof/drills/FileDigest.hpp"
#include "tests/support/ListingDamage.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using SnapshotListingRecord::Damaged;

const std::string snapshot(64, 'e');
const std::vector<std::string> folders = {"/", "/home", "/home/docs", "/home/photos"};

// A snapshot of a few hundred nodes, so that the nodes file spans several pages.
std::vector<ResticNode> snapshotNodes() {
    std::vector<ResticNode> nodes{
        {"home", "dir", "/home", std::nullopt, "drwx------", std::nullopt, std::nullopt}};
    for (const std::string folder : {"docs", "photos"}) {
        nodes.push_back({folder, "dir", "/home/" + folder, std::nullopt, "drwx------", std::nullopt,
                         std::nullopt});
        for (int i = 0; i < 120; ++i) {
            const auto name = folder + "-" + std::to_string(i) + ".txt";
            nodes.push_back({name, "file", "/home/" + folder + "/" + name, i, "-rw-------",
                             std::nullopt, std::nullopt});
        }
    }
    return nodes;
}

// Every answer the entry can give: each folder, each node of it and a search of every name.
void useWhole(const SnapshotListing& listing) {
    for (const auto& folder : folders) {
        for (const auto& child : listing.children(folder)) {
            listing.node(child.path);
        }
    }
    listing.search("", [](const ResticNode&) { return true; });
}

struct SnapshotListingDamageTest : ::testing::Test {
    test::TemporaryFolder folder;
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    SnapshotListingCache cache{folder / "listings", SnapshotListingCache::defaultCapacityBytes,
                               history};
    const RepositoryID repository = RepositoryID::random();

    fs::path entry() const { return cache.entryFolder(repository, snapshot); }
    void keep() const {
        auto writer = cache.beginWriting(repository, snapshot);
        for (const auto& node : snapshotNodes()) {
            writer->add(node);
        }
        writer->finish();
    }
    std::size_t damageLogged() const {
        std::size_t count = 0;
        for (const auto& line : history->logEntries(std::nullopt, LogLevel::debug, 100)) {
            count += line.category == "restore" && line.level == LogLevel::warning &&
                     line.repositoryID == repository.description();
        }
        return count;
    }
};

TEST_F(SnapshotListingDamageTest, AWholeEntryAnswersAsWrittenAndTheSameCheckedOrNot) {
    keep();
    SnapshotListing::VerifiedEntries verified;
    const auto checked = SnapshotListing::open(entry(), &verified);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->children("/home/docs").size(), 120u);
    EXPECT_EQ(SnapshotListing::open(entry(), &verified)->children("/home"),
              checked->children("/home"));
    EXPECT_NO_THROW(useWhole(*checked));
}

// Each damage is found when the entry is opened, before any answer: the open throws, and the
// cache drops the entry and says so in the Log once.
TEST_F(SnapshotListingDamageTest, EveryDamageIsFoundBeforeTheEntryIsUsed) {
    for (const auto& damage : test::listingDamages()) {
        SCOPED_TRACE(damage.label);
        keep();
        damage.apply(entry());
        EXPECT_THROW(SnapshotListing::open(entry()), Damaged);
        const auto before = damageLogged();
        EXPECT_FALSE(cache.open(repository, snapshot));
        EXPECT_FALSE(fs::exists(entry()));
        EXPECT_FALSE(cache.open(repository, snapshot));
        cache.dropDamaged(repository, snapshot, "found again by a browser");
        EXPECT_EQ(damageLogged(), before + 1);
    }
}

// An entry never completed, or kept by an earlier version of the application, is read again
// from the destination without a word in the Log.
TEST_F(SnapshotListingDamageTest, AnEntryWithoutManifestOrOfAnotherFormatIsNoDamage) {
    const auto manifestPath = [&] { return entry() / SnapshotListingFiles::manifest; };
    const struct Case {
        const char* label;
        std::function<void()> apply;
    } cases[] = {
        {"no manifest", [&] { fs::remove(manifestPath()); }},
        {"format 2",
         [&] { std::ofstream(manifestPath(), std::ios::trunc) << R"({"format":2,"nodes":0})"; }},
        // As the previous version wrote it: each file's SHA-256, all of them right.
        {"format 3 with SHA-256 checksums",
         [&] {
             auto manifest = nlohmann::json::parse(test::readFile(manifestPath()));
             nlohmann::json checksums;
             for (const auto* name :
                  {SnapshotListingFiles::nodes, SnapshotListingFiles::names,
                   SnapshotListingFiles::parents, SnapshotListingFiles::offsets}) {
                 checksums[name] = sha256Hex(entry() / name).value();
             }
             manifest.erase(SnapshotListingFiles::checksumsKey);
             manifest["format"] = 3;
             manifest["sha256"] = checksums;
             std::ofstream(manifestPath(), std::ios::trunc) << manifest.dump();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        keep();
        c.apply();
        EXPECT_FALSE(SnapshotListing::open(entry()));
        EXPECT_FALSE(cache.open(repository, snapshot));
        EXPECT_EQ(damageLogged(), 0u);
        keep();
        EXPECT_TRUE(cache.open(repository, snapshot));
    }
}

// Checked once in a run, an entry is not read whole again; damage made in place afterwards
// still never becomes an answer where the records no longer agree with their folder or name.
TEST_F(SnapshotListingDamageTest, DamageAfterTheCheckIsDamageNotSomethingToSkip) {
    for (const auto& damage : test::listingDamages()) {
        if (damage.label != "a record's path byte changed" &&
            damage.label != "a parents offset zeroed" && damage.label != "offsets zeroed" &&
            damage.label != "nodes zeroed") {
            continue;
        }
        SCOPED_TRACE(damage.label);
        keep();
        SnapshotListing::VerifiedEntries verified;
        ASSERT_TRUE(SnapshotListing::open(entry(), &verified));
        test::applyUnnoticed(damage, entry());
        const auto listing = SnapshotListing::open(entry(), &verified);
        ASSERT_TRUE(listing);
        EXPECT_THROW(useWhole(*listing), Damaged);
    }
}

// Another program cutting the files short while they are mapped ends no read with SIGBUS.
TEST_F(SnapshotListingDamageTest, FilesCutShortWhileInUseAreDamageAndNoCrash) {
    for (const auto& names : std::vector<std::vector<const char*>>{
             {SnapshotListingFiles::nodes},
             {SnapshotListingFiles::names, SnapshotListingFiles::offsets},
             {SnapshotListingFiles::parents}}) {
        SCOPED_TRACE(names.front());
        keep();
        const auto listing = SnapshotListing::open(entry());
        ASSERT_TRUE(listing);
        for (const auto* name : names) {
            fs::resize_file(entry() / name, 0);
        }
        if (names.front() == SnapshotListingFiles::names) {
            EXPECT_THROW(listing->search("docs", [](const ResticNode&) { return true; }), Damaged);
        } else {
            EXPECT_THROW(listing->children("/home/docs"), Damaged);
        }
        EXPECT_THROW(useWhole(*listing), Damaged);
    }
}

} // namespace
} // namespace stowlark
