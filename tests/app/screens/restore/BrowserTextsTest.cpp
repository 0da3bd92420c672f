/*
 * Tests the restore browser's text helpers and its snapshot ordering. restoredSentence must count
 * items, using singular or plural, and name only the destination folder. fullErrorText adds a
 * StowlarkError's suggested fix, which shortErrorText leaves out. sortNewestFirst must keep the
 * original order of snapshots with equal times.
 */
#include "app/screens/restore/BrowserTexts.hpp"

#include "app/screens/restore/BrowserModel.hpp"
#include "core/model/StowlarkError.hpp"
#include "proof/restore/RestoreError.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace stowlark {
namespace {

TEST(BrowserTextsTest, RestoredSentenceCountsFilesAndNamesTheFolder) {
    struct Case {
        std::int64_t files;
        const char* destination;
        const char* expected;
    };
    // The last case ends in a slash and must still name "R (3)". A count of 1 says "item", while
    // 0, 2 and 12345 say "items".
    for (const auto& [files, destination, expected] :
         {Case{1, "/home/u/Desktop/Stowlark Restore 2027-01-15",
               "Restored 1 item to Stowlark Restore 2027-01-15."},
          Case{0, "/home/u/Desktop/R", "Restored 0 items to R."},
          Case{2, "/home/u/Desktop/R (2)", "Restored 2 items to R (2)."},
          Case{12345, "/home/u/Desktop/R (3)/", "Restored 12345 items to R (3)."}}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(restoredSentence(files, destination), expected);
    }
}

TEST(BrowserTextsTest, ErrorTextsHaveAFullAndAShortForm) {
    const auto wrong = StowlarkError::wrongPassword("/backups/repo");
    // A non-empty fix makes the text the full form adds visible in the comparisons below.
    ASSERT_FALSE(wrong.suggestedFix().empty());
    const auto stowlark = std::make_exception_ptr(wrong);
    const auto refused = std::make_exception_ptr(RestoreError::nothingSelected());
    const auto other = std::make_exception_ptr(std::runtime_error("disk on fire"));
    EXPECT_EQ(fullErrorText(stowlark), wrong.plainEnglishMessage() + " " + wrong.suggestedFix());
    EXPECT_EQ(shortErrorText(stowlark), wrong.plainEnglishMessage());
    // For a RestoreError or any other exception, both forms are simply its what() text.
    EXPECT_EQ(fullErrorText(refused), RestoreError::nothingSelected().what());
    EXPECT_EQ(shortErrorText(refused), RestoreError::nothingSelected().what());
    EXPECT_EQ(fullErrorText(other), "disk on fire");
    EXPECT_EQ(shortErrorText(other), "disk on fire");
}

TEST(BrowserTextsTest, SortNewestFirstKeepsResticsOrderForEqualTimes) {
    // Builds a snapshot with only its id and time set, which is all the sort compares.
    const auto at = [](std::int64_t seconds, const char* id) {
        ResticSnapshot snapshot;
        snapshot.id = id;
        snapshot.time = dateFromUnixSeconds(seconds);
        return snapshot;
    };
    // Three snapshots share time 300 in the order tie-1, tie-2, tie-3. Sorted newest first, they
    // stay in that order ahead of 200 and 100.
    std::vector<ResticSnapshot> snapshots = {at(100, "old"), at(300, "tie-1"), at(200, "middle"),
                                             at(300, "tie-2"), at(300, "tie-3")};
    BrowserModel::sortNewestFirst(snapshots);
    std::vector<std::string> ids;
    for (const auto& snapshot : snapshots) {
        ids.push_back(snapshot.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"tie-1", "tie-2", "tie-3", "middle", "old"}));
}

} // namespace
} // namespace stowlark
