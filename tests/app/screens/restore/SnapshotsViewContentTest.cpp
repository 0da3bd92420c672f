#include "app/screens/restore/SnapshotsViewContent.hpp"

#include "proof/browsing/BrowsedItem.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(SnapshotsViewContentTest, ProgressReplacesTheListOnlyWhileNothingIsListed) {
    struct Case {
        bool isLoading;
        bool hasItems;
        bool hasError;
        SnapshotsBody expected;
    };
    for (const auto& [isLoading, hasItems, hasError, expected] :
         {Case{true, false, false, SnapshotsBody::progress},
          Case{true, false, true, SnapshotsBody::progress},
          Case{true, true, false, SnapshotsBody::list},
          Case{true, true, true, SnapshotsBody::error},
          Case{false, false, true, SnapshotsBody::error},
          Case{false, true, true, SnapshotsBody::error},
          Case{false, false, false, SnapshotsBody::list}}) {
        SCOPED_TRACE(std::to_string(isLoading) + std::to_string(hasItems) +
                     std::to_string(hasError));
        EXPECT_EQ(snapshotsBody(isLoading, hasItems, hasError), expected);
    }
}

TEST(SnapshotsViewContentTest, RowsShowSizesOfFilesOnlyAndAnnounceLinksAsFiles) {
    auto item = [](const char* name, bool isDirectory, std::optional<std::int64_t> size,
                   std::optional<std::string> target) {
        BrowsedItem made;
        made.storedPath = std::string("/home/") + name;
        made.name = name;
        made.isDirectory = isDirectory;
        made.size = size;
        made.symlinkTarget = std::move(target);
        return made;
    };
    struct Case {
        BrowsedItem item;
        BrowsedRow expected;
        std::optional<QString> size;
    };
    for (const auto& [item, expected, size] : {
             Case{item("Documents", true, 4096, std::nullopt),
                  {"folder", "Documents", "Folder Documents",
                   "Press Return or double-click to open", true},
                  std::nullopt},
             Case{item("a b.txt", false, 1500, std::nullopt),
                  {"doc", "a b.txt", "File a b.txt", "Select to restore", false},
                  "2 KB"},
             Case{item("unknown", false, std::nullopt, std::nullopt),
                  {"doc", "unknown", "File unknown", "Select to restore", false},
                  std::nullopt},
             Case{item("link", false, 5, "a.txt"),
                  {"link", "link", "File link", "Select to restore", false},
                  "1 KB"},
             Case{[&] {
                      // A link as restic 0.14 lists it: its type, but no target.
                      auto link = item("bare link", false, 5, std::nullopt);
                      link.typeIsSymlink = true;
                      return link;
                  }(),
                  {"link", "bare link", "File bare link", "Select to restore", false},
                  "1 KB"},
             Case{item("line\nbreak", false, 0, std::nullopt),
                  {"doc", "line\nbreak", "File line\nbreak", "Select to restore", false},
                  "0 KB"},
         }) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(browsedRow(item), expected);
        EXPECT_EQ(rowSize(item, "en_US"), size);
    }
}

TEST(SnapshotsViewContentTest, VersionsReadAsAnAbbreviatedDateAndAShortTime) {
    const Date time = dateFromUnixSeconds(1'800'000'000); // 2027-01-15 08:00 UTC
    const auto later = time + std::chrono::hours(30);
    EXPECT_EQ(versionTitles({time, later}, "en_US", "UTC"),
              QStringList({QString::fromUtf8("Jan 15, 2027, 8:00\u202fAM"),
                           QString::fromUtf8("Jan 16, 2027, 2:00\u202fPM")}));
    EXPECT_EQ(versionTitles({time}, "de_DE", "Europe/Berlin"),
              QStringList({QStringLiteral("15.01.2027, 09:00")}));
}

TEST(SnapshotsViewContentTest, TheTrailTextIsTheLastEntryAndAbsentAtTheTop) {
    EXPECT_EQ(trailText({}), std::nullopt);
    EXPECT_EQ(trailText({"home", "Documents"}), QStringLiteral("Documents"));
    EXPECT_EQ(trailText({"Search: a", "many"}), QStringLiteral("many"));
    // Hits cut at the limit must not read as all there is.
    EXPECT_EQ(trailText({"Search: a"}, true),
              QStringLiteral("Search: a — only the first 200 matches"));
}

TEST(SnapshotsViewContentTest, RestoringNeedsASelectionNoRestoreAndTheChosenVersionOpen) {
    EXPECT_TRUE(canRestore(true, false, true));
    EXPECT_FALSE(canRestore(false, false, true));
    EXPECT_FALSE(canRestore(true, true, true));
    EXPECT_FALSE(canRestore(true, false, false));
}

} // namespace
} // namespace stowlark
