/*
 * Tests the restore-folder helpers. They name a folder from a snapshot's local time, create a
 * fresh numbered destination with owner-only modes, and remove folders a failed restore made that
 * hold nothing. They also refuse destinations inside backed-up folders and reject entry names that
 * would lead outside the folder. Each test works in its own temporary folder, and the time zone
 * and umask are changed only through scoped test helpers.
 */
#include "proof/restore/RestoreFolders.hpp"

#include "core/model/StowlarkError.hpp"
#include "proof/restore/RestoreError.hpp"
#include "tests/support/FileModes.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// Builds a Date from wall-clock parts in the process's current time zone. tm_isdst = -1 lets
// mktime decide whether daylight saving applies, so the same parts give different instants per
// zone. For example, 2026-03-05 14:07 is 13:07 UTC in Berlin and 19:07 UTC in New York.
Date localTime(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

TEST(RestoreFoldersTest, NamesTheFolderForTheSnapshotsLocalTime) {
    // Two zones with different offsets show that the name follows local time rather than UTC: each
    // zone's own 14:07 must come out as "14.07".
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const test::ScopedTimeZone timeZone(zone);
        EXPECT_EQ(RestoreFolders::folderName(localTime(2026, 3, 5, 14, 7)),
                  "Stowlark Restore 2026-03-05 14.07");
    }
}

TEST(RestoreFoldersTest, CreatesTheFirstFreeNumberedVariant) {
    const test::TemporaryFolder folder;
    const auto base = folder / "parent" / "Stowlark Restore";

    // The parent does not exist yet, so the first call creates it too, and outermostMade reports
    // that outermost new folder.
    const auto first = RestoreFolders::createUniqueDestination(base);
    EXPECT_EQ(first.folder, base);
    EXPECT_FALSE(first.renamed);
    EXPECT_EQ(first.outermostMade, folder / "parent");
    EXPECT_TRUE(fs::is_directory(base));

    // The base name is now taken, so numbering starts at (2); only that folder was new, so
    // outermostMade is the folder itself.
    const auto second = RestoreFolders::createUniqueDestination(base);
    EXPECT_EQ(second.folder, folder / "parent" / "Stowlark Restore (2)");
    EXPECT_TRUE(second.renamed);
    EXPECT_EQ(second.outermostMade, second.folder);

    // A plain file counts as taken, and so does a link to nowhere.
    test::writeFile(folder / "parent" / "Stowlark Restore (3)", "file");
    // The link's target is missing, so fs::exists would follow it and report false; the name must
    // be checked without following links.
    fs::create_symlink(folder / "missing", folder / "parent" / "Stowlark Restore (4)");
    EXPECT_EQ(RestoreFolders::createUniqueDestination(base).folder,
              folder / "parent" / "Stowlark Restore (5)");
    // Numbers are always appended to the base name, never to an earlier variant's name.
    EXPECT_FALSE(fs::exists(folder / "parent" / "Stowlark Restore (2) (2)"));
}

TEST(RestoreFoldersTest, FoldersItCreatesAreOwnerOnlyWhateverTheUmask) {
    const test::TemporaryFolder folder;
    const auto base = folder / "new parent" / "Restore";
    // With umask 0, new folders would be open to everyone unless their modes are set explicitly.
    const test::ScopedUmask open(0);
    const auto first = RestoreFolders::createUniqueDestination(base);
    EXPECT_EQ(test::modeOf(first.folder), 0700u);
    // Parent folders made on the way get the same 0700 mode.
    EXPECT_EQ(test::modeOf(folder / "new parent"), 0700u);
    EXPECT_EQ(test::modeOf(RestoreFolders::createUniqueDestination(base).folder), 0700u);
}

TEST(RestoreFoldersTest, GivesUpAfterTheFourHundredNinetyNinthVariant) {
    const test::TemporaryFolder folder;
    const auto base = folder / "Restore";
    fs::create_directory(base);
    // The base name plus (2) through (498) make 498 taken names, leaving (499) as the last free
    // number below the limit.
    for (int number = 2; number <= 498; ++number) {
        fs::create_directory(folder / fmt::format("Restore ({})", number));
    }
    EXPECT_EQ(RestoreFolders::createUniqueDestination(base).folder, folder / "Restore (499)");
    // With (499) now taken as well, the next call must throw rather than go on to (500).
    try {
        RestoreFolders::createUniqueDestination(base);
        ADD_FAILURE() << "no error";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error,
                  RestoreError::couldNotCreateDestination("too many folders with similar names"));
    }
    EXPECT_FALSE(fs::exists(folder / "Restore (500)"));
}

TEST(RestoreFoldersTest, ReportsAFolderThatCannotBeCreated) {
    const test::TemporaryFolder folder;
    // A regular file where a parent folder should be makes creation fail. Only the case and the
    // message prefix are checked, since the rest carries the system's reason.
    test::writeFile(folder / "file", "not a folder");
    try {
        RestoreFolders::createUniqueDestination(folder / "file" / "Restore");
        ADD_FAILURE() << "no error";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error.errorCase(), RestoreError::Case::couldNotCreateDestination);
        EXPECT_TRUE(std::string(error.what()).starts_with("Could not create the restore folder: "));
    }
}

// After a failed restore only folders it made and that hold nothing go: whatever holds a
// restored item stays, and nothing that was there before is touched.
TEST(RestoreFoldersTest, TakesBackOnlyTheFoldersItMadeThatHoldNothing) {
    // Each case lists what to create, which folder counts as the outermost one made, and the paths
    // that must survive or vanish.
    struct Case {
        const char* label;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        /// links are link and target pairs, the target relative to the test's folder.
        std::vector<std::pair<std::string, std::string>> links;
        const char* outermostMade;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
    };
    // Paths starting with "R/" are placed inside this made folder; all others are relative to the
    // test's folder.
    const std::string made = "home/Desktop/R";
    const Case cases[] = {
        {"an empty tree goes with the folder",
         {"R/home/u/Documents/deep", "R/other"},
         {},
         {},
         made.c_str(),
         {"home/Desktop"},
         {"home/Desktop/R"}},
        {"a restored file keeps the folders around it",
         {"R/a/empty/deeper", "R/b"},
         {"R/a/kept/file.txt"},
         {},
         made.c_str(),
         {"home/Desktop/R/a/kept/file.txt"},
         {"home/Desktop/R/a/empty", "home/Desktop/R/b"}},
        {"an empty file is a restored file",
         {},
         {"R/a/zero"},
         {},
         made.c_str(),
         {"home/Desktop/R/a/zero"},
         {}},
        {"a link is an item and is never followed",
         {"R/a/b", "home/elsewhere"},
         {},
         {{"R/a/b/to-folder", "home/elsewhere"}, {"R/to-nowhere", "missing"}},
         made.c_str(),
         {"home/Desktop/R/a/b/to-folder", "home/Desktop/R/to-nowhere", "home/elsewhere"},
         {}},
        {"parents made for the folder go too, up to the outermost",
         {"R/a"},
         {},
         {},
         "home/Desktop",
         {"home"},
         {"home/Desktop"}},
        {"a parent made for it that now holds something stays",
         {"R/a"},
         {"home/Desktop/notes.txt"},
         {},
         "home/Desktop",
         {"home/Desktop/notes.txt"},
         {"home/Desktop/R"}},
        {"an outermost folder that is not a parent is never climbed to",
         {},
         {},
         {},
         "elsewhere",
         {"home/Desktop"},
         {"home/Desktop/R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TemporaryFolder folder;
        const auto place = [&](const std::string& path) {
            // For example, "R/a/kept/file.txt" becomes <folder>/home/Desktop/R/a/kept/file.txt.
            return path.starts_with("R/") ? folder / made / path.substr(2) : folder / path;
        };
        fs::create_directories(folder / made);
        for (const auto& inside : c.folders) {
            fs::create_directories(place(inside));
        }
        for (const auto& file : c.files) {
            // Files whose names end in "zero" are written empty, to show that a file with no
            // content still counts as restored.
            test::writeFile(place(file), file.ends_with("zero") ? "" : "restored");
        }
        for (const auto& [link, target] : c.links) {
            fs::create_symlink(folder / target, place(link));
        }
        // renamed is false and outermostMade comes from the case; removal may climb above the
        // folder only toward an outermost folder that is one of its ancestors.
        RestoreFolders::removeFoldersHoldingNothing(
            {folder / made, false, folder / c.outermostMade});
        for (const auto& path : c.kept) {
            // symlink_status is used so that a link to a missing target still counts as kept.
            EXPECT_NE(fs::symlink_status(folder / path).type(), fs::file_type::not_found)
                << path << " is gone";
        }
        for (const auto& path : c.gone) {
            EXPECT_FALSE(fs::exists(folder / path)) << path << " is left";
        }
        // No case has the restore make "home", so it must survive every case.
        EXPECT_TRUE(fs::is_directory(folder / "home"));
    }
}

// home is what "~" in a backed-up path stands for.
TEST(RestoreFoldersTest, RefusesDestinationsInsideBackedUpFolders) {
    const fs::path home = "/home/a";
    struct Case {
        const char* destination;
        std::vector<std::string> backedUp;
        bool refused;
    } cases[] = {
        {"/home/a/Documents", {"/home/a/Documents/"}, true},
        {"/home/a/Documents/Restore", {"/home/a/Documents/"}, true},
        {"/home/a//Documents/./x/../Restore", {"/home/a/Documents"}, true},
        {"/home/a/Documents2/Restore", {"/home/a/Documents/"}, false},
        {"/home/a", {"/home/a/Documents/"}, false},
        {"/home/a/Pictures/Restore", {"~/Pictures"}, true},
        {"/home/a/Desktop/Restore", {"/srv", "~"}, true},
        {"/home/a/documents/Restore", {"/home/a/Documents"}, false},
        {"/anything", {"/"}, true},
        {"/anything", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        try {
            // A normal return means the destination is allowed; a refusal throws an error carrying
            // the destination exactly as given.
            RestoreFolders::checkOutsideBackedUpFolders(c.destination, c.backedUp, home);
            EXPECT_FALSE(c.refused);
        } catch (const RestoreError& error) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(error, RestoreError::destinationInsideBackedUpFolder(c.destination));
        }
    }
}

TEST(RestoreFoldersTest, RefusesNamesThatLeadOutOfTheFolder) {
    // Spaces and line breaks are accepted; only the listed empty, dot, slash-bearing and
    // NUL-bearing names are refused.
    EXPECT_EQ(RestoreFolders::localName("report .pdf"), "report .pdf");
    EXPECT_EQ(RestoreFolders::localName("line\nbreak"), "line\nbreak");
    const std::vector<std::string> unsafe{
        "", ".", "..", "../escape", "/etc/passwd", "a/b", std::string("a\0b", 3)};
    for (const auto& name : unsafe) {
        SCOPED_TRACE(name);
        EXPECT_THROW(RestoreFolders::localName(name), StowlarkError);
    }
}

} // namespace
} // namespace stowlark
