#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/restore/RestoreFolders.hpp"
#include "tests/support/BrowsingSnapshot.hpp"
#include "tests/support/RepositoryDamage.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

constexpr const char* password = "failed restore password";

// FailedRestoreTest is a repository of its own with two versions of a small tree: the first
// holds only a photo of random bytes, alone in the repository's largest data pack, which the
// test damages; the second adds a note, stored in a pack of its own. Restores go to a Desktop
// and a chosen folder that exist, empty, before them.
class FailedRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(desktop());
        fs::create_directories(chosen());
        driver->initializeRepository(reference);
        test::writeFile(source() / "photos/2024/summer/beach.raw",
                        test::pseudoRandomBytes(256 * 1024, 7));
        backUp();
        test::writeFile(source() / "notes/today.txt", "what must not be lost\n");
        snapshot = backUp();
        test::damageMiddle(test::firstBlobOf(folder / "repo", password, "data"));
    }

    fs::path source() const { return folder / "source"; }
    fs::path desktop() const { return folder / "home/Desktop"; }
    fs::path chosen() const { return folder / "chosen"; }

    ResticSnapshot backUp() const {
        driver->backup(reference, {source().string()}, {}, {}, std::nullopt, false, false);
        const auto snapshots = driver->listSnapshots(reference);
        return std::ranges::max(snapshots, {}, &ResticSnapshot::time);
    }

    /// folderItem is a folder of the source as the restore screen lists it.
    BrowsedItem folderItem(const std::string& name) const {
        BrowsedItem item;
        item.storedPath = (source() / name).string();
        item.name = name;
        item.isDirectory = true;
        return item;
    }

    RestoreCoordinator coordinator() const {
        return RestoreCoordinator(driver, reference,
                                  fixedEnvironment({{"HOME", (folder / "home").string()}}),
                                  std::make_shared<SystemClock>(), history, destination);
    }

    test::TemporaryFolder folder;
    ResticRepositoryReference reference{(folder / "repo").string(), password, {}};
    Repository destination{
        .id = RepositoryID::random(), .name = "USB disk", .backend = {}, .resticRepositoryID = {}};
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history" / "history.sqlite");
    ResticSnapshot snapshot;
};

// restic restores what it can read and fails on the rest: the files it wrote stay, with their
// folders; every folder the restore made that holds none of them goes; nothing that was there
// before the restore is touched.
TEST_F(FailedRestoreTest, TakesBackWhatItMadeThatHoldsNoRestoredFile) {
    struct Case {
        const char* label;
        std::vector<std::string> picked;
        bool intoChosenFolder;
        std::vector<std::string> restored;
    };
    for (const auto& c : {
             Case{"the damaged photo alone", {"photos"}, false, {}},
             Case{"the damaged photo into a chosen folder", {"photos"}, true, {}},
             Case{"the damaged photo and a note", {"photos", "notes"}, false, {"notes/today.txt"}},
         }) {
        SCOPED_TRACE(c.label);
        std::vector<BrowsedItem> items;
        for (const auto& name : c.picked) {
            items.push_back(folderItem(name));
        }
        const auto to = c.intoChosenFolder ? std::optional(chosen()) : std::nullopt;
        const auto made = c.intoChosenFolder
                              ? fs::path(chosen().string() + " (2)")
                              : desktop() / RestoreFolders::folderName(snapshot.time);
        test::expectError<StowlarkError::CorruptedPack>(
            [&] { coordinator().restore(snapshot, items, to, {}, true); });

        EXPECT_TRUE(fs::is_directory(desktop()));
        EXPECT_TRUE(fs::is_directory(chosen()));
        EXPECT_TRUE(fs::is_empty(chosen()));
        if (c.restored.empty()) {
            EXPECT_FALSE(fs::exists(made));
            EXPECT_TRUE(fs::is_empty(desktop()));
            continue;
        }
        const auto files = test::filesUnder(made);
        ASSERT_EQ(files.size(), c.restored.size());
        for (const auto& name : c.restored) {
            const auto restored = fs::path(made.string() + (source() / name).string());
            EXPECT_TRUE(test::filesEqual(restored, source() / name)) << name;
        }
        EXPECT_FALSE(fs::exists(made.string() + (source() / "photos").string()));
    }

    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, LogLevel::error);
        EXPECT_EQ(line.repositoryID, destination.id.description());
        EXPECT_TRUE(line.message.starts_with("Restore from “USB disk” failed: ")) << line.message;
        EXPECT_NE(line.message.find(" stored data files are damaged."), std::string::npos)
            << line.message;
    }
}

} // namespace
} // namespace stowlark
