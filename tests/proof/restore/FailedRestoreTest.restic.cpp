#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/restore/RestoreFolders.hpp"
#include "proof/restore/UnrestoredFiles.hpp"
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

// DamagedFileRestoreTest backs up a photo of 10 MiB, more than restic's largest chunk, so that
// its content is at least two blobs, and then a small photo and a note; the photo's second
// blob is damaged. restic writes the photo at its full size before its content, so a restore
// leaves it with the original's size and zeros where the damaged blob belongs.
class DamagedFileRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver->initializeRepository(reference);
        test::writeFile(source() / "photos/IMG_7614.jpg",
                        test::pseudoRandomBytes(10 * 1024 * 1024, 11));
        backUp();
        test::writeFile(source() / "photos/IMG_7615.jpg", test::pseudoRandomBytes(200 * 1024, 12));
        test::writeFile(source() / "notes/today.txt", "what must not be lost\n");
        snapshot = backUp();
        test::damageMiddle(test::dataBlobOf(folder / "repo", password, snapshot.id,
                                            (source() / "photos/IMG_7614.jpg").string(), 1));
    }

    fs::path source() const { return folder / "source"; }
    fs::path desktop() const { return folder / "home/Desktop"; }

    ResticSnapshot backUp() const {
        driver->backup(reference, {source().string()}, {}, {}, std::nullopt, false, false);
        const auto snapshots = driver->listSnapshots(reference);
        return std::ranges::max(snapshots, {}, &ResticSnapshot::time);
    }

    BrowsedItem folderItem(const std::string& name) const {
        BrowsedItem item;
        item.storedPath = (source() / name).string();
        item.name = name;
        item.isDirectory = true;
        return item;
    }

    /// namedByRestic restores the whole source with the driver alone into the folder, which
    /// fails on the damage, and gives the items restic named as not restored whole.
    std::vector<UnrestoredItem> namedByRestic(const fs::path& into) const {
        std::vector<UnrestoredItem> named;
        test::expectError<StowlarkError::CorruptedPack>([&] {
            driver->restore(reference, snapshot.id, into, {source().string()}, true, {}, {},
                            [&](const auto& unrestored) { named = unrestored; });
        });
        return named;
    }

    /// failureSentence restores the folders as the restore screen does, which fails on the
    /// damage, and gives the sentence that names what could not be restored.
    std::optional<std::string> failureSentence(const std::vector<std::string>& folders) const {
        std::vector<BrowsedItem> items;
        for (const auto& name : folders) {
            items.push_back(folderItem(name));
        }
        RestoreCoordinator coordinator(driver, reference,
                                       fixedEnvironment({{"HOME", (folder / "home").string()}}),
                                       std::make_shared<SystemClock>(), history, destination);
        try {
            coordinator.restore(snapshot, items, std::nullopt, {}, true);
            ADD_FAILURE() << "the restore did not fail";
        } catch (const StowlarkError& error) {
            EXPECT_TRUE(error.is<StowlarkError::CorruptedPack>()) << error.plainEnglishMessage();
            return UnrestoredFiles::failureSentence(error);
        }
        return std::nullopt;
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

// A failed restore leaves no file under its own name that restic could not restore whole:
// the photo goes, what was restored whole stays, and the failure names the photo.
TEST_F(DamagedFileRestoreTest, LeavesNoDamagedFileUnderItsOwnName) {
    const auto photo = (source() / "photos/IMG_7614.jpg").string();
    // What restic itself leaves: the photo at its full size, not whole.
    const auto scratch = folder / "scratch";
    const auto named = namedByRestic(scratch);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named.front().readings.back(), photo);
    const auto left = fs::path(scratch.string() + photo);
    ASSERT_TRUE(fs::exists(left));
    EXPECT_EQ(fs::file_size(left), fs::file_size(photo));
    EXPECT_FALSE(test::filesEqual(left, photo));

    EXPECT_EQ(failureSentence({"photos", "notes"}),
              "Could not restore 1 item whole: “IMG_7614.jpg”. No file restored in part was kept.");
    const auto made = desktop() / RestoreFolders::folderName(snapshot.time);
    EXPECT_FALSE(fs::exists(made.string() + photo));
    const auto files = test::filesUnder(made);
    EXPECT_EQ(files.size(), 2u);
    for (const auto* name : {"photos/IMG_7615.jpg", "notes/today.txt"}) {
        EXPECT_TRUE(test::filesEqual(made.string() + (source() / name).string(), source() / name))
            << name;
    }
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().message.find("Could not restore 1 item whole: “IMG_7614.jpg”."),
              std::string::npos)
        << lines.front().message;
}

// UnwrittenFileRestoreTest adds a small photo whose only blob is damaged: restic never writes
// it, and names it twice, for its content and again for the details it could not set on it.
class UnwrittenFileRestoreTest : public DamagedFileRestoreTest {
protected:
    void SetUp() override {
        test::writeFile(source() / "photos/two.jpg", test::pseudoRandomBytes(24000, 13));
        DamagedFileRestoreTest::SetUp();
        test::damageMiddle(test::dataBlobOf(folder / "repo", password, snapshot.id,
                                            (source() / "photos/two.jpg").string(), 0));
    }
};

// Each file restic could not restore whole is told once, and one it never wrote is not told as
// possibly left in part.
TEST_F(UnwrittenFileRestoreTest, TellsEachFileOnce) {
    const auto two = (source() / "photos/two.jpg").string();
    const auto scratch = folder / "scratch";
    const auto named = namedByRestic(scratch);
    EXPECT_EQ(
        std::ranges::count_if(named, [&](const auto& item) { return item.readings.back() == two; }),
        2);
    EXPECT_FALSE(fs::exists(scratch.string() + two));

    const auto sentence = failureSentence({"photos", "notes"});
    // restic names the two in the order it meets them, which differs between its versions.
    ASSERT_TRUE(sentence.has_value());
    EXPECT_TRUE(
        *sentence ==
            "Could not restore 2 items whole: “IMG_7614.jpg” and “two.jpg”. No file restored in "
            "part was kept." ||
        *sentence ==
            "Could not restore 2 items whole: “two.jpg” and “IMG_7614.jpg”. No file restored in "
            "part was kept.")
        << *sentence;
    const auto made = desktop() / RestoreFolders::folderName(snapshot.time);
    EXPECT_EQ(test::filesUnder(made).size(), 2u);
    for (const auto* name : {"photos/IMG_7615.jpg", "notes/today.txt"}) {
        EXPECT_TRUE(test::filesEqual(made.string() + (source() / name).string(), source() / name))
            << name;
    }
}

// NonUtf8NameRestoreTest adds a twin of the photo under a name that is not UTF-8: it shares the
// photo's blobs, so the damage leaves it not restored whole too, and restic 0.18 names it with
// U+FFFD in place of the byte its JSON cannot carry.
class NonUtf8NameRestoreTest : public DamagedFileRestoreTest {
protected:
    void SetUp() override {
        test::writeFile(source() / "photos" / twin, test::pseudoRandomBytes(10 * 1024 * 1024, 11));
        DamagedFileRestoreTest::SetUp();
    }

    const std::string twin = "caf\xE9.jpg";
};

TEST_F(NonUtf8NameRestoreTest, LeavesNoDamagedFileWhateverItsName) {
    const auto made = desktop() / RestoreFolders::folderName(snapshot.time);
    const auto sentence = failureSentence({"photos", "notes"});
    // The photo goes. Its twin's name, as either engine spells it, may also stand for a file
    // restic never wrote: it is left, and named as possibly restored in part.
    ASSERT_TRUE(sentence.has_value());
    EXPECT_TRUE(sentence->starts_with("Could not restore 2 items whole: ")) << *sentence;
    EXPECT_NE(sentence->find(" Left in the restore folder, since the name restic gave may stand "
                             "for more than one file, so possibly restored in part: "),
              std::string::npos)
        << *sentence;
    const auto files = test::filesUnder(made);
    for (const auto& file : files) {
        EXPECT_TRUE(file.filename() == "IMG_7615.jpg" || file.filename() == "today.txt" ||
                    file.filename() == twin)
            << file;
    }
    EXPECT_FALSE(fs::exists(made.string() + (source() / "photos/IMG_7614.jpg").string()));
}

// NamesakeRestoreTest backs up a photo of 6 MiB whose name is not UTF-8, alone, and damages
// its first blob; then two files restored whole, named as restic 0.18 (U+FFFD for each byte)
// and 0.14 (the bytes read as Latin-1) spell the photo. Whichever engine runs, the name it
// gives the photo is also one of them's exact name.
class NamesakeRestoreTest : public DamagedFileRestoreTest {
protected:
    void SetUp() override {
        driver->initializeRepository(reference);
        test::writeFile(source() / "photos" / photo, test::pseudoRandomBytes(6 * 1024 * 1024, 21));
        backUp();
        test::damageMiddle(test::firstBlobOf(folder / "repo", password, "data"));
        for (std::uint32_t seed = 22; const auto& name : namesakes) {
            test::writeFile(source() / "photos" / name,
                            test::pseudoRandomBytes(100 * 1024, seed++));
        }
        snapshot = backUp();
    }

    const std::string photo = "photo\xFF\xFE.jpg";
    const std::vector<std::string> namesakes{"photo\uFFFD\uFFFD.jpg", "photo\u00FF\u00FE.jpg"};
};

// A file that cannot be told apart from a namesake is left, named as possibly restored in
// part, and no file restored whole is removed in its place.
TEST_F(NamesakeRestoreTest, RemovesNoFileItCannotTellApart) {
    const auto made = desktop() / RestoreFolders::folderName(snapshot.time);
    const auto sentence = failureSentence({"photos"});
    // restic names the photo once or twice (0.14 again when it verifies), under the spelling
    // that is also a namesake's exact name.
    ASSERT_TRUE(sentence.has_value());
    EXPECT_TRUE(sentence->starts_with("Could not restore ")) << *sentence;
    EXPECT_NE(sentence->find(" Left in the restore folder, since the name restic gave may stand "
                             "for more than one file, so possibly restored in part: "),
              std::string::npos)
        << *sentence;
    EXPECT_EQ(sentence->find("No file restored in part was kept."), std::string::npos) << *sentence;
    const auto photos = fs::path(made.string() + (source() / "photos").string());
    for (const auto& name : namesakes) {
        EXPECT_TRUE(test::filesEqual(photos / name, source() / "photos" / name)) << name;
    }
    // restic may never have written the photo (seen once of several runs with restic 0.14);
    // when it did, it is there as restic left it, never whole.
    if (fs::exists(photos / photo)) {
        EXPECT_FALSE(test::filesEqual(photos / photo, source() / "photos" / photo));
    }
}

} // namespace
} // namespace stowlark
