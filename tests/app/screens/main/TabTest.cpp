/*
 * Tests the fixed list of sidebar sections. allTabs must list the tabs in sidebar order, each with
 * its raw value, title and symbol. tabFromRawValue must map each raw value back to its tab and
 * return nullopt for any other text.
 */
#include "app/screens/main/Tab.hpp"

#include <gtest/gtest.h>
#include <set>

namespace stowlark {
namespace {

TEST(TabTest, SectionsComeInSidebarOrderWithTheirTitlesAndSymbols) {
    struct Case {
        std::string_view raw;
        const char* title;
        const char* symbol;
    };
    const std::array<Case, 6> cases{{
        {"dashboard", "Dashboard", "square.grid.2x2"},
        {"sources", "What to back up", "folder"},
        {"destinations", "Where it's kept", "lock.doc"},
        {"snapshots", "Restore", "clock.arrow.circlepath"},
        {"health", "Proof", "checkmark.seal"},
        {"log", "Log", "text.alignleft"},
    }};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(std::string(cases[index].raw));
        // The index ties each case to allTabs, so the test checks the order as well as the values.
        const Tab tab = allTabs[index];
        EXPECT_EQ(rawValue(tab), cases[index].raw);
        EXPECT_EQ(title(tab), QString::fromUtf8(cases[index].title));
        EXPECT_EQ(symbol(tab), QString::fromUtf8(cases[index].symbol));
        EXPECT_EQ(tabFromRawValue(cases[index].raw), tab);
    }
}

TEST(TabTest, NoOtherTextNamesASection) {
    // Matching is exact: a title, a case change, trailing whitespace and near misses all give
    // nullopt.
    for (std::string_view text : {"", "Dashboard", "dashboard ", "restore", "logs", "health\n"}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(tabFromRawValue(text), std::nullopt);
    }
}

} // namespace
} // namespace stowlark
