#include "proof/restore/UnrestoredFiles.hpp"

#include "core/model/StowlarkError.hpp"
#include "tests/support/MessageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Items = std::vector<UnrestoredItem>;

// json is an item as restic 0.17 and later name it, text one as restic 0.14 names it.
UnrestoredItem json(std::string path) {
    return {{std::move(path)}, UnrestoredItem::Spelling::replacementCharacter};
}
UnrestoredItem text(std::vector<std::string> readings) {
    return {std::move(readings), UnrestoredItem::Spelling::latin1};
}

// A failed restore's new folder, beside what the user had before: a folder "Photos" with a
// photo, which links inside the restore folder lead to.
class UnrestoredFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(mine() / "IMG_7614.jpg", "the user's own photo");
        test::writeFile(restored() / "home/a/Pictures/IMG_7614.jpg", std::string(64, '\0'));
        test::writeFile(restored() / "home/a/Pictures/whole.jpg", "restored whole");
        test::writeFile(restored() / "home/a/Notes: 2024/draft.txt", std::string(8, '\0'));
        // Names that are not UTF-8, which restic 0.18 names with U+FFFD for each such byte.
        test::writeFile(restored() / "home/a/Caf\xE9/men\xFC.txt", std::string(8, '\0'));
        test::writeFile(restored() / "home/a/Pictures/IMG_\xE9.jpg", std::string(8, '\0'));
        // A name no engine writes for other bytes.
        test::writeFile(restored() / "home/a/Pictures/\u5199\u771F \u017D.jpg",
                        std::string(8, '\0'));
        test::writeFile(restored() / "home/a/Twins/a\xFC.txt", "restored whole");
        test::writeFile(restored() / "home/a/Twins/a\xFD.txt", "restored whole");
        // A name that is not UTF-8 beside the files named as each engine spells it.
        test::writeFile(restored() / "home/a/Namesakes/photo\xFF\xFE.jpg", std::string(8, '\0'));
        test::writeFile(restored() / "home/a/Namesakes/photo\uFFFD\uFFFD.jpg", "restored whole");
        test::writeFile(restored() / "home/a/Namesakes/photo\u00FF\u00FE.jpg", "restored whole");
        // A folder whose name two folders go by, one holding a file of the name named.
        test::writeFile(restored() / "home/a/Alb\xFCm/cover.jpg", "restored whole");
        test::writeFile(restored() / "home/a/Alb\uFFFDm/cover.jpg", std::string(8, '\0'));
        // Accented names in UTF-8, which restic 0.18 writes as they are.
        test::writeFile(restored() / "home/a/Accents/caf\u00E9.jpg", std::string(8, '\0'));
        test::writeFile(restored() / "home/a/Accents/\u00DCbersicht.pdf", std::string(8, '\0'));
        fs::create_directories(restored() / "home/a/Empty");
        fs::create_symlink(mine(), restored() / "home/a/Linked");
        fs::create_symlink(mine() / "IMG_7614.jpg", restored() / "home/a/photo-link.jpg");
    }

    fs::path mine() const { return folder / "Photos"; }
    fs::path restored() const { return folder / "Desktop/Stowlark Restore 2026-12-14 10.00"; }

    test::TemporaryFolder folder;
};

TEST_F(UnrestoredFilesTest, RemovesOnlyTheNamedFilesInsideTheRestoreFolder) {
    const auto outcome = UnrestoredFiles::takeOut(
        restored(), Items{
                        json("/home/a/Pictures/IMG_7614.jpg"),
                        // Named again for another of its damaged parts: told once.
                        json("/home/a/Pictures/IMG_7614.jpg"),
                        // restic 0.14's text: the longest reading whose file is there counts.
                        text({"/home/a/Notes: 2024/draft.txt: ciphertext verification failed",
                              "/home/a/Notes: 2024/draft.txt", "/home/a/Notes"}),
                        json("/home/a/Pictures/\u5199\u771F \u017D.jpg"),
                        json("/home/a/Caf\uFFFD/men\uFFFD.txt"),
                        // restic 0.14's text line that holds them, read as Latin-1.
                        text({"/home/a/Pictures/IMG_\u00E9.jpg"}),
                        // Two names written alike: neither is known to be the one.
                        json("/home/a/Twins/a\uFFFD.txt"),
                        // Spelled as another file's exact name, by restic 0.18 and 0.14.
                        json("/home/a/Namesakes/photo\uFFFD\uFFFD.jpg"),
                        text({"/home/a/Namesakes/photo\u00FF\u00FE.jpg"}),
                        json("/home/a/Alb\uFFFDm/cover.jpg"),
                        // Accented names: restic 0.18 writes no other bytes so, restic 0.14's
                        // line read as Latin-1 may hold the same characters for other bytes.
                        json("/home/a/Accents/caf\u00E9.jpg"),
                        text({"/home/a/Accents/\u00DCbersicht.pdf"}),
                        // Never written: named, nothing to remove, and nothing of it left.
                        json("/home/a/Pictures/IMG_7615.jpg"),
                        text({"/home/a/Gone/IMG_7616.jpg"}),
                        // Links are never followed, on the way or at the end.
                        json("/home/a/Linked/IMG_7614.jpg"),
                        json("/home/a/photo-link.jpg"),
                        json("/home/a/../../../../Photos/IMG_7614.jpg"),
                        // A folder stays.
                        json("/home/a/Empty"),
                        text({}),
                    });
    EXPECT_EQ(
        outcome.named,
        (std::vector<std::string>{
            "/home/a/Pictures/IMG_7614.jpg", "/home/a/Notes: 2024/draft.txt",
            "/home/a/Pictures/\u5199\u771F \u017D.jpg", "/home/a/Caf\uFFFD/men\uFFFD.txt",
            "/home/a/Pictures/IMG_\u00E9.jpg", "/home/a/Twins/a\uFFFD.txt",
            "/home/a/Namesakes/photo\uFFFD\uFFFD.jpg", "/home/a/Namesakes/photo\u00FF\u00FE.jpg",
            "/home/a/Alb\uFFFDm/cover.jpg", "/home/a/Accents/caf\u00E9.jpg",
            "/home/a/Accents/\u00DCbersicht.pdf", "/home/a/Pictures/IMG_7615.jpg",
            "/home/a/Gone/IMG_7616.jpg", "/home/a/Linked/IMG_7614.jpg", "/home/a/photo-link.jpg",
            "/home/a/../../../../Photos/IMG_7614.jpg", "/home/a/Empty"}));
    EXPECT_TRUE(outcome.left.empty());
    // What could not be looked for is not told as removed.
    EXPECT_EQ(outcome.unfound,
              (std::vector<std::string>{"/home/a/Linked/IMG_7614.jpg",
                                        "/home/a/../../../../Photos/IMG_7614.jpg"}));
    // A name restic may have written for other bytes is left, whatever holds it, and so is
    // every entry spelled as it: the file restic meant may be one it never wrote, beside a
    // namesake it restored whole.
    EXPECT_EQ(outcome.alike,
              (std::vector<std::string>{
                  "/home/a/Caf\uFFFD/men\uFFFD.txt", "/home/a/Pictures/IMG_\u00E9.jpg",
                  "/home/a/Twins/a\uFFFD.txt", "/home/a/Namesakes/photo\uFFFD\uFFFD.jpg",
                  "/home/a/Namesakes/photo\u00FF\u00FE.jpg", "/home/a/Alb\uFFFDm/cover.jpg",
                  "/home/a/Accents/\u00DCbersicht.pdf"}));
    for (const auto* name :
         {"Caf\xE9/men\xFC.txt", "Pictures/IMG_\xE9.jpg", "Namesakes/photo\xFF\xFE.jpg",
          "Namesakes/photo\uFFFD\uFFFD.jpg", "Namesakes/photo\u00FF\u00FE.jpg",
          "Alb\xFCm/cover.jpg", "Alb\uFFFDm/cover.jpg", "Accents/\u00DCbersicht.pdf"}) {
        EXPECT_TRUE(fs::exists(restored() / "home/a" / name)) << name;
    }
    EXPECT_EQ(test::readFile(restored() / "home/a/Twins/a\xFC.txt"), "restored whole");
    EXPECT_EQ(test::readFile(restored() / "home/a/Twins/a\xFD.txt"), "restored whole");
    EXPECT_FALSE(fs::exists(restored() / "home/a/Pictures/IMG_7614.jpg"));
    EXPECT_FALSE(fs::exists(restored() / "home/a/Pictures/\u5199\u771F \u017D.jpg"));
    EXPECT_FALSE(fs::exists(restored() / "home/a/Notes: 2024/draft.txt"));
    EXPECT_FALSE(fs::exists(restored() / "home/a/Accents/caf\u00E9.jpg"));
    EXPECT_EQ(test::readFile(restored() / "home/a/Pictures/whole.jpg"), "restored whole");
    EXPECT_EQ(test::readFile(mine() / "IMG_7614.jpg"), "the user's own photo");
    EXPECT_TRUE(fs::is_symlink(restored() / "home/a/photo-link.jpg"));
    EXPECT_TRUE(fs::is_symlink(restored() / "home/a/Linked"));
    EXPECT_TRUE(fs::is_directory(restored() / "home/a/Empty"));
}

// restic names a file it never wrote twice: for its damaged content, and for the details it
// could not then set on it, which restic 0.14 writes after the path as it writes the cause.
// Each file is told once, and one that restic never wrote is not told as possibly left. The
// fixtures are real restores of a photo with a damaged second part, which restic wrote, and a
// small file whose only part is damaged, which it did not.
TEST_F(UnrestoredFilesTest, TellsAFileNamedTwiceOnce) {
    const struct {
        const char* run;
        std::string sentence;
    } cases[] = {
        {"restic-0.14/restore-unwritten-files.stderr",
         "Could not restore 2 items whole: “two.jpg” and “photo.jpg”. No file restored in part "
         "was kept."},
        {"restic-0.18/restore-unwritten-files.stderr",
         "Could not restore 2 items whole: “photo.jpg” and “two.jpg”. No file restored in part "
         "was kept."},
    };
    const std::string source = "/tmp/stowlark-unwritten/src/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        Items items;
        for (const auto& message : test::decodeMessages(test::readFile(test::fixturePath(c.run)))) {
            if (auto item = unrestoredItem(message)) {
                items.push_back(std::move(*item));
            }
        }
        ASSERT_EQ(std::ranges::count_if(
                      items,
                      [&](const auto& item) { return item.readings.back() == source + "two.jpg"; }),
                  2);
        // The folder as restic left it: the photo in part, the others whole, two.jpg unwritten.
        const auto folder = fs::path(restored().string() + "-" + std::string(c.run).substr(0, 11));
        test::writeFile(folder.string() + source + "photo.jpg", std::string(64, '\0'));
        test::writeFile(folder.string() + source + "three.jpg", "restored whole");

        const auto outcome = UnrestoredFiles::takeOut(folder, items);
        EXPECT_EQ(UnrestoredFiles::sentence(outcome), c.sentence);
        EXPECT_FALSE(fs::exists(folder.string() + source + "photo.jpg"));
        EXPECT_EQ(test::readFile(folder.string() + source + "three.jpg"), "restored whole");
    }
}

TEST_F(UnrestoredFilesTest, AFileThatCannotBeRemovedIsToldAsLeft) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root removes files from a read-only folder";
    }
    const auto pictures = restored() / "home/a/Pictures";
    fs::permissions(pictures, fs::perms::owner_read | fs::perms::owner_exec);
    const auto outcome =
        UnrestoredFiles::takeOut(restored(), Items{json("/home/a/Pictures/IMG_7614.jpg")});
    fs::permissions(pictures, fs::perms::owner_all);
    EXPECT_EQ(outcome.left, std::vector<std::string>{"/home/a/Pictures/IMG_7614.jpg"});
    EXPECT_EQ(UnrestoredFiles::sentence(outcome),
              "Could not restore 1 item whole: “IMG_7614.jpg”. Restored in part and still in the "
              "restore folder, since it could not be removed: “IMG_7614.jpg”.");
}

TEST(UnrestoredFilesSentenceTest, NamesTheFirstThreeAndCountsTheRest) {
    struct Case {
        std::vector<std::string> named;
        std::string sentence;
    };
    const Case cases[] = {
        {{"/home/a/Pictures/IMG_7614.jpg"},
         "Could not restore 1 item whole: “IMG_7614.jpg”. No file restored in part was kept."},
        {{"/a/one.jpg", "/a/two.jpg"},
         "Could not restore 2 items whole: “one.jpg” and “two.jpg”. No file restored in part "
         "was kept."},
        {{"/a/one.jpg", "/a/two.jpg", "/b/three.txt"},
         "Could not restore 3 items whole: “one.jpg”, “two.jpg” and “three.txt”. No file "
         "restored in part was kept."},
        {{"/a/1", "/a/2", "/a/3", "/a/4", "/a/5"},
         "Could not restore 5 items whole: “1”, “2”, “3” and 2 more. No file restored in part "
         "was kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(UnrestoredFiles::sentence({c.named, {}, {}, {}}), c.sentence);
    }
}

TEST(UnrestoredFilesSentenceTest, AFileNotFoundIsToldAsPossiblyLeft) {
    const UnrestoredFiles::Outcome outcome{
        {"/a/one.jpg", "/a/caf\uFFFD.jpg"}, {}, {"/a/caf\uFFFD.jpg"}, {}};
    EXPECT_EQ(UnrestoredFiles::sentence(outcome),
              "Could not restore 2 items whole: “one.jpg” and “caf\uFFFD.jpg”. Not found in the "
              "restore folder under the name restic gave, so possibly still there, restored in "
              "part: “caf\uFFFD.jpg”.");
}

TEST(UnrestoredFilesSentenceTest, AFileWithANamesakeIsToldAsPossiblyLeft) {
    const UnrestoredFiles::Outcome outcome{
        {"/a/one.jpg", "/a/photo\uFFFD\uFFFD.jpg"}, {}, {}, {"/a/photo\uFFFD\uFFFD.jpg"}};
    EXPECT_EQ(UnrestoredFiles::sentence(outcome),
              "Could not restore 2 items whole: “one.jpg” and “photo\uFFFD\uFFFD.jpg”. Left in the "
              "restore folder, since the name restic gave may stand for more than one file, so "
              "possibly restored in part: “photo\uFFFD\uFFFD.jpg”.");
}

TEST(UnrestoredFilesSentenceTest, IsFoundInsideTheErrorThatCarriesIt) {
    const auto thrown = [](bool carries) {
        try {
            if (!carries) {
                throw StowlarkError::corruptedPack("/disk", {}, "damaged");
            }
            try {
                throw UnrestoredFiles::Failure("Could not restore 1 item whole: “a”.");
            } catch (const UnrestoredFiles::Failure&) {
                std::throw_with_nested(StowlarkError::corruptedPack("/disk", {}, "damaged"));
            }
        } catch (const StowlarkError& error) {
            EXPECT_TRUE(error.is<StowlarkError::CorruptedPack>());
            return UnrestoredFiles::failureSentence(error);
        }
        return std::optional<std::string>("not thrown");
    };
    EXPECT_EQ(thrown(true), "Could not restore 1 item whole: “a”.");
    EXPECT_EQ(thrown(false), std::nullopt);
}

} // namespace
} // namespace stowlark
