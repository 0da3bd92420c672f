#include "app/screens/main/SectionSelection.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(SectionSelectionTest, StartsAtTheDashboardAndShowsItWhileNothingIsSelected) {
    SectionSelection selection;
    EXPECT_EQ(selection.selected(), Tab::dashboard);
    EXPECT_EQ(selection.shown(), Tab::dashboard);

    EXPECT_TRUE(selection.select(Tab::log));
    EXPECT_TRUE(selection.select(std::nullopt));
    EXPECT_EQ(selection.selected(), std::nullopt);
    EXPECT_EQ(selection.shown(), Tab::dashboard);
    // Clearing a cleared list, like selecting the selected section, changes nothing.
    EXPECT_FALSE(selection.select(std::nullopt));

    // Selecting the dashboard from an empty selection highlights its row: a change.
    EXPECT_TRUE(selection.select(Tab::dashboard));
    EXPECT_FALSE(selection.select(Tab::dashboard));
}

TEST(SectionSelectionTest, EverySectionCanBeSelectedFromEveryOther) {
    for (Tab from : allTabs) {
        for (Tab to : allTabs) {
            SectionSelection selection;
            selection.select(from);
            EXPECT_EQ(selection.select(to), from != to);
            EXPECT_EQ(selection.shown(), to);
        }
    }
}

} // namespace
} // namespace stowlark
