/*
 * Checks the pure functions behind the restore screen without building any widget: which body
 * shows, how a listed item becomes a row and a size text, how version times and computer names
 * become picker titles, the trail and status texts, and when a restore is offered. Each test runs
 * a table of cases through one function and compares each result with the expected value, with
 * SCOPED_TRACE naming the case that failed. The restore checks also tie canRestore to
 * selectedRows: for every case, an idle screen showing the chosen version enables the button
 * exactly when selectedRows finds a listed row.
 */
#include "app/screens/restore/SnapshotsViewContent.hpp"

#include "proof/browsing/BrowsedItem.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Progress wins only while nothing is listed, even over an error: {loading, no items, error} gives
// progress. Once items exist, an error gives error and no error gives the list. When not loading,
// an error always shows.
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
        // The trace reads as three digits in the order loading, items, error, so "101" marks the
        // loading, empty, failed case.
        SCOPED_TRACE(std::to_string(isLoading) + std::to_string(hasItems) +
                     std::to_string(hasError));
        EXPECT_EQ(snapshotsBody(isLoading, hasItems, hasError), expected);
    }
}

// The second cell is the accessible name and the fourth its description; only folders carry true,
// and only they are opened by Return or a double click.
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
    // A folder's size (4096) and an unknown size both give no text. A file's size rounds up to
    // whole kilobytes: 5 bytes read "1 KB" and 1500 read "2 KB", so only an empty file reads "0
    // KB".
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
                      // With no target, the type flag alone must still make the row a link, with
                      // the link icon, while the row is still announced as a file.
                      link.typeIsSymlink = true;
                      return link;
                  }(),
                  {"link", "bare link", "File bare link", "Select to restore", false},
                  "1 KB"},
             Case{item("line\nbreak", false, 0, std::nullopt),
                  {"doc", "line\nbreak", "File line\nbreak", "Select to restore", false},
                  "0 KB"},
         }) {
        // The name of the last case holds a newline, which appears unchanged in the row's texts.
        SCOPED_TRACE(item.name);
        EXPECT_EQ(browsedRow(item), expected);
        EXPECT_EQ(rowSize(item, "en_US"), size);
    }
}

TEST(SnapshotsViewContentTest, VersionsReadAsAnAbbreviatedDateAndAShortTime) {
    const Date time = dateFromUnixSeconds(1'800'000'000); // 2027-01-15 08:00 UTC
    const auto later = time + std::chrono::hours(30);
    // Thirty hours after 8:00 AM crosses midnight, giving 2:00 PM on the next day. The English
    // time has a narrow no-break space before AM and PM, as ICU formats it.
    EXPECT_EQ(versionTitles({time, later}, "en_US", "UTC"),
              QStringList({QString::fromUtf8("Jan 15, 2027, 8:00\u202fAM"),
                           QString::fromUtf8("Jan 16, 2027, 2:00\u202fPM")}));
    // The same instant in Berlin reads an hour later, with the day first and a 24-hour clock.
    EXPECT_EQ(versionTitles({time}, "de_DE", "Europe/Berlin"),
              QStringList({QStringLiteral("15.01.2027, 09:00")}));
}

TEST(SnapshotsViewContentTest, VersionsMadeByAnotherComputerNameIt) {
    const QStringList titles{QStringLiteral("Jan 15"), QStringLiteral("Jan 16"),
                             QStringLiteral("Jan 17"), QStringLiteral("Jan 18")};
    // Only a title whose computer name is present, non-empty and unlike the current computer
    // ("desk") gains a suffix, so "Jan 17" (no name) and "Jan 18" (empty name) stay bare.
    EXPECT_EQ(namedByComputer(titles, {"old-laptop", "desk", std::nullopt, ""}, "desk"),
              QStringList({QStringLiteral("Jan 15 — from “old-laptop”"), QStringLiteral("Jan 16"),
                           QStringLiteral("Jan 17"), QStringLiteral("Jan 18")}));
}

TEST(SnapshotsViewContentTest, TheTrailTextIsTheLastEntryAndAbsentAtTheTop) {
    // An empty trail means the top level, where no trail text shows.
    EXPECT_EQ(trailText({}), std::nullopt);
    EXPECT_EQ(trailText({"home", "Documents"}), QStringLiteral("Documents"));
    // A search entry counts as an entry like any folder, so a step below it reads as that step's
    // name.
    EXPECT_EQ(trailText({"Search: a", "many"}), QStringLiteral("many"));
    // Hits cut at the limit must not read as all there is.
    EXPECT_EQ(trailText({"Search: a"}, true),
              QStringLiteral("Search: a — only the first 200 matches"));
}

// The status line tells a restore under way in place of the last one's end, which comes back
// as the restore's own end replaces it.
TEST(SnapshotsViewContentTest, TheStatusLineTellsARestoreUnderWayElseHowTheLastEnded) {
    // The text returned is the stored end sentence itself, converted from UTF-8 std::string.
    const std::optional<std::string> ended = "Restored 2 items to Stowlark Restore 1.";
    EXPECT_EQ(footerStatus(false, std::nullopt), std::nullopt);
    EXPECT_EQ(footerStatus(true, std::nullopt), QStringLiteral("Restoring…"));
    EXPECT_EQ(footerStatus(true, ended), QStringLiteral("Restoring…"));
    EXPECT_EQ(footerStatus(false, ended), QString::fromStdString(*ended));
}

// canRestore takes rows, selection, shown folder, whether a restore runs, and whether the chosen
// version is open, in that order.
TEST(SnapshotsViewContentTest, RestoringNeedsASelectedRowShownNoRestoreAndTheChosenVersionOpen) {
    const auto row = [](std::string storedPath) {
        BrowsedItem item;
        item.storedPath = std::move(storedPath);
        return item;
    };
    const std::vector<BrowsedItem> rows = {row("/home/ana/a.txt"), row("/home/ana/b.txt"),
                                           row("/home/ana/c.txt")};
    struct Case {
        const char* label;
        std::set<std::string> selection;
        bool isRestoring;
        bool showsChosenVersion;
        bool enabled;
    };
    // Matching uses whole stored paths against the rows, so a selected path that only starts with
    // a row's path or with the folder's name ("/home/ana.old", "/home/anab.txt") selects nothing
    // here.
    const std::vector<Case> cases = {
        {"a row selected", {"/home/ana/b.txt"}, false, true, true},
        {"nothing selected", {}, false, true, false},
        // Selected in the folder above, then this folder opened: nothing here is selected.
        {"only rows of another folder", {"/home/ana", "/home/other.txt"}, false, true, false},
        {"only rows inside its folders",
         {"/home/ana/a.txt/x", "/home/ana/sub/b.txt"},
         false,
         true,
         false},
        {"a row of a folder named alike",
         {"/home/ana.old/b.txt", "/home/anab.txt"},
         false,
         true,
         false},
        {"a row among rows elsewhere", {"/home/other.txt", "/home/ana/c.txt"}, false, true, true},
        {"a restore running", {"/home/ana/b.txt"}, true, true, false},
        {"another version opening", {"/home/ana/b.txt"}, false, false, false},
    };
    // The rows as the folder's listing, and as search hits or a top level, which name no folder.
    for (const auto& shownFolder :
         {std::optional<std::string>("/home/ana"), std::optional<std::string>()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (shownFolder ? " in the folder" : " as hits"));
            // The rows are the same whether or not a folder is named, so each case expects one
            // answer for both ways of listing.
            EXPECT_EQ(
                canRestore(rows, c.selection, shownFolder, c.isRestoring, c.showsChosenVersion),
                c.enabled);
            // What the button restores is what enables it.
            EXPECT_EQ(!selectedRows(rows, c.selection).empty(),
                      canRestore(rows, c.selection, shownFolder, false, true));
        }
    }
    // With no rows listed, a selection alone never enables the restore.
    EXPECT_FALSE(canRestore({}, {"/home/ana/b.txt"}, "/home/ana", false, true));
}

TEST(SnapshotsViewContentTest, TheRowsShownSelectedAreTheSelectionsRowsOfTheListing) {
    const auto rowsAt = [](std::vector<std::string> paths) {
        std::vector<BrowsedItem> rows(paths.size());
        for (std::size_t row = 0; row < paths.size(); ++row) {
            rows[row].storedPath = paths[row];
        }
        return rows;
    };
    struct Case {
        const char* label;
        std::vector<std::string> rows;
        std::optional<std::string> shownFolder;
        std::set<std::string> selection;
        std::vector<std::size_t> shown;
    };
    // Indices follow listing order, not selection order. In the first case, "/f/z" at 0 and "/f/m"
    // at 2 give {0, 2}, and "/g/a" lies outside the folder. A trailing slash on the folder, or the
    // root "/", still matches its direct children. With no folder named, any listed row the
    // selection holds counts.
    const std::vector<Case> cases = {
        {"rows of a folder, in listing order",
         {"/f/z", "/f/a", "/f/m"},
         "/f",
         {"/f/m", "/f/z", "/g/a"},
         {0, 2}},
        {"rows of the top folder", {"/b", "/a"}, "/", {"/a", "/b/c"}, {1}},
        {"a folder whose path ends in a slash", {"/f/a", "/f/b"}, "/f/", {"/f/b"}, {1}},
        {"only what lies deeper", {"/f/a", "/f/b"}, "/f", {"/f/a/b", "/f/b/c/d"}, {}},
        {"hits from several folders",
         {"/x/a", "/y/b", "/z/c"},
         std::nullopt,
         {"/y/b", "/z/c"},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shownSelectedRows(rowsAt(c.rows), c.selection, c.shownFolder), c.shown);
    }
}

TEST(SnapshotsViewContentTest, SelectedRowsAreTheListingsInItsOrder) {
    std::vector<BrowsedItem> rows(3);
    rows[0].storedPath = "/z";
    rows[1].storedPath = "/a";
    rows[2].storedPath = "/m";
    // The std::set would order "/m" before "/z", but the result keeps the listing's order, and
    // "/elsewhere", not listed, is dropped.
    const auto chosen = selectedRows(rows, {"/m", "/z", "/elsewhere"});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].storedPath, "/z");
    EXPECT_EQ(chosen[1].storedPath, "/m");
}

} // namespace
} // namespace stowlark
