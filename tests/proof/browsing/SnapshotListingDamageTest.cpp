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
const std::string otherSnapshot(64, 'f');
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
    SnapshotListingOwner owner() const { return {repository.description(), snapshot}; }
    void keep() const { keepOf(repository, snapshot, snapshotNodes()); }
    void keepOf(const RepositoryID& destination, const std::string& version,
                const std::vector<ResticNode>& nodes) const {
        auto writer = cache.beginWriting(destination, version);
        for (const auto& node : nodes) {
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
    const auto checked = SnapshotListing::open(entry(), owner(), &verified);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->children("/home/docs").size(), 120u);
    EXPECT_EQ(SnapshotListing::open(entry(), owner(), &verified)->children("/home"),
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
        EXPECT_THROW(SnapshotListing::open(entry(), owner()), Damaged);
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
        EXPECT_FALSE(SnapshotListing::open(entry(), owner()));
        EXPECT_FALSE(cache.open(repository, snapshot));
        EXPECT_EQ(damageLogged(), 0u);
        keep();
        EXPECT_TRUE(cache.open(repository, snapshot));
    }
}

// Each file's checksum holds for its own entry: a whole entry of another version or another
// destination put in this entry's folder is refused, dropped and logged once, and the entry
// written anew answers for its own version. The other version lacks the photos.
TEST_F(SnapshotListingDamageTest, AWholeEntryOfAnotherVersionOrDestinationIsDamage) {
    auto otherNodes = snapshotNodes();
    otherNodes.resize(otherNodes.size() - 121);
    const auto other = RepositoryID::random();
    const auto putInPlace = [&](const fs::path& from, auto&& put) {
        fs::remove_all(entry());
        put(from, entry());
    };
    const struct Case {
        const char* label;
        const RepositoryID* destination;
        const std::string* version;
        std::function<void(const fs::path&, const fs::path&)> put;
    } cases[] = {
        {"another version's entry moved", &repository, &otherSnapshot,
         [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }},
        {"another version's entry copied", &repository, &otherSnapshot,
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to, fs::copy_options::recursive);
         }},
        {"another version's entry hard-linked", &repository, &otherSnapshot,
         [](const fs::path& from, const fs::path& to) {
             fs::create_directory(to);
             for (const auto& file : fs::directory_iterator(from)) {
                 fs::create_hard_link(file.path(), to / file.path().filename());
             }
         }},
        {"the same version's entry of another destination", &other, &snapshot,
         [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        keep();
        keepOf(*c.destination, *c.version, otherNodes);
        const auto from = cache.entryFolder(*c.destination, *c.version);
        putInPlace(from, c.put);
        SnapshotListing::VerifiedEntries verified;
        EXPECT_THROW(SnapshotListing::open(entry(), owner(), &verified), Damaged);
        const auto logged = damageLogged();
        EXPECT_FALSE(cache.open(repository, snapshot));
        EXPECT_EQ(damageLogged(), logged + 1);
        EXPECT_FALSE(fs::exists(entry()));
        // The entry that was taken, or linked, is its own owner's still.
        if (fs::exists(from)) {
            const auto kept = cache.open(*c.destination, *c.version);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->nodeCount(), otherNodes.size());
        }
        keep();
        const auto listing = cache.open(repository, snapshot);
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->children("/home/photos").size(), 120u);
        cache.remove(*c.destination, *c.version);
    }
}

// An entry is written anew into files of its own: files left in its folder that are hard links
// into another entry are not written through.
TEST_F(SnapshotListingDamageTest, WritingAnEntryLeavesAnotherLinkedIntoItsFolderWhole) {
    keepOf(repository, otherSnapshot, snapshotNodes());
    const auto other = cache.entryFolder(repository, otherSnapshot);
    fs::create_directories(entry());
    for (const auto& file : fs::directory_iterator(other)) {
        if (file.path().filename() != SnapshotListingFiles::manifest) {
            fs::create_hard_link(file.path(), entry() / file.path().filename());
        }
    }
    auto nodes = snapshotNodes();
    nodes.resize(10);
    keepOf(repository, snapshot, nodes);
    ASSERT_TRUE(cache.open(repository, snapshot));
    const auto kept = cache.open(repository, otherSnapshot);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->nodeCount(), snapshotNodes().size());
    EXPECT_EQ(damageLogged(), 0u);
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
        ASSERT_TRUE(SnapshotListing::open(entry(), owner(), &verified));
        test::applyUnnoticed(damage, entry());
        const auto listing = SnapshotListing::open(entry(), owner(), &verified);
        ASSERT_TRUE(listing);
        EXPECT_THROW(useWhole(*listing), Damaged);
    }
}

// The fuzzer's seeds start from a whole entry of the current format, so that its runs reach
// the reader's answers: a change of format regenerates them.
TEST(SnapshotListingFuzzerSeedTest, TheWholeEntrySeedOpensWhole) {
    const std::string seed =
        test::readFile(test::fixturePath("fuzz/SnapshotListingFuzzer/whole-entry"));
    const test::TemporaryFolder folder;
    const char* names[] = {SnapshotListingFiles::manifest, SnapshotListingFiles::nodes,
                           SnapshotListingFiles::names, SnapshotListingFiles::parents,
                           SnapshotListingFiles::offsets};
    std::size_t at = 1;
    for (const auto* name : names) {
        const auto end = std::min(seed.find("\xfe\xffpart", at), seed.size());
        test::writeFile(folder / name, seed.substr(at, end - at));
        at = end + 6;
    }
    // The owner the fuzzer opens its entries as.
    const auto listing = SnapshotListing::open(
        folder.path(), {"0F0F0F0F-0000-4000-8000-000000000056", std::string(64, 'f')});
    ASSERT_TRUE(listing);
    std::uint64_t found = 0;
    listing->search("", [&](const ResticNode&) { return ++found > 0; });
    EXPECT_EQ(found, listing->nodeCount());
    EXPECT_GT(found, 10u);
}

// Another program cutting the files short while they are mapped ends no read with SIGBUS.
TEST_F(SnapshotListingDamageTest, FilesCutShortWhileInUseAreDamageAndNoCrash) {
    for (const auto& names : std::vector<std::vector<const char*>>{
             {SnapshotListingFiles::nodes},
             {SnapshotListingFiles::names, SnapshotListingFiles::offsets},
             {SnapshotListingFiles::parents}}) {
        SCOPED_TRACE(names.front());
        keep();
        const auto listing = SnapshotListing::open(entry(), owner());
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
