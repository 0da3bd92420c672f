/*
 * Checks BrowsingOrder: sort puts folders before files and orders names ignoring case and
 * comparing runs of digits as numbers, the same way in three pinned locales, and keeps names that
 * compare equal in their listed order; lowercased lowers ASCII and accented letters and passes
 * through bytes that are not UTF-8 unchanged.
 */
#include "proof/browsing/BrowsingOrder.hpp"

#include "tests/support/PinnedLocale.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

BrowsedItem item(std::string name, bool isDirectory, std::string storedPath = {}) {
    BrowsedItem made;
    made.name = std::move(name);
    made.isDirectory = isDirectory;
    // With no stored path given, the item gets "/" plus its name, e.g. item("zeta", true) gets
    // "/zeta", so stored paths tell items apart in the expectations.
    made.storedPath = storedPath.empty() ? "/" + made.name : std::move(storedPath);
    return made;
}

std::vector<std::string> storedPaths(const std::vector<BrowsedItem>& items) {
    std::vector<std::string> paths;
    for (const auto& each : items) {
        paths.push_back(each.storedPath);
    }
    return paths;
}

TEST(BrowsingOrderTest, PutsFoldersFirstAndNamesAsPeopleReadThem) {
    for (const char* name : {"en_US", "en_US_POSIX", "de_DE"}) {
        SCOPED_TRACE(name);
        const test::PinnedLocale locale(name);
        std::vector<BrowsedItem> items{
            item("file10", false), item("zeta", true), item("B", false),     item("file9", false),
            item("Alpha", true),   item("a", false),   item("File2", false),
        };
        // Expected: the folders Alpha and zeta first, then the files with a before B, and File2,
        // file9, file10 in numeric order.
        BrowsingOrder::sort(items);
        EXPECT_EQ(storedPaths(items), (std::vector<std::string>{"/Alpha", "/zeta", "/a", "/B",
                                                                "/File2", "/file9", "/file10"}));
    }
}

TEST(BrowsingOrderTest, KeepsTheListingOrderOfNamesThatCompareEqual) {
    const test::PinnedLocale locale("en_US");
    // The three names differ only in case while their stored paths differ, so the result shows
    // whether sort kept the input order.
    std::vector<BrowsedItem> items{item("Report", false, "/x/Report"),
                                   item("report", false, "/y/report"),
                                   item("REPORT", false, "/z/REPORT")};
    BrowsingOrder::sort(items);
    EXPECT_EQ(storedPaths(items),
              (std::vector<std::string>{"/x/Report", "/y/report", "/z/REPORT"}));
}

TEST(BrowsingOrderTest, LowersTextAndKeepsBytesThatAreNotUtf8) {
    struct Case {
        const char* text;
        const char* lowered;
    } cases[] = {
        {"Monthly-REPORT.pdf", "monthly-report.pdf"},
        {"ÉCOLE Ü", "école ü"},
        {"caf\xe9 BAR", "caf\xe9 bar"},
        {"", ""},
    };
    // The empty case checks that empty input gives empty output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BrowsingOrder::lowercased(c.text), c.lowered);
    }
}

} // namespace
} // namespace stowlark
