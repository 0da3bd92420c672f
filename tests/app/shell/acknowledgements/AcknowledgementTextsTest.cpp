/*
 * Checks the texts AcknowledgementTexts derives from one Component: the row's spoken label and
 * caption, the page's version line and the licence text's spoken label. It also checks the link
 * target, which falls back to the file system root when the address is empty, is not an address,
 * has no scheme or is malformed.
 */
#include "app/shell/acknowledgements/AcknowledgementTexts.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Builds one component named A, version 1.2, MIT, in which only the address changes between cases.
Acknowledgements::Component component(std::string url = "https://example.org/a") {
    return {"A", "1.2", "MIT", std::move(url), "Why.", "A-LICENSE.txt"};
}

TEST(AcknowledgementTextsTest, ReadsARowAsNameVersionAndLicense) {
    EXPECT_EQ(AcknowledgementTexts::rowAccessibleLabel(component()), "A, version 1.2, MIT license");
    EXPECT_EQ(AcknowledgementTexts::rowCaption(component()), "1.2 · MIT");
    EXPECT_EQ(AcknowledgementTexts::versionLine(component()), "Version 1.2 · MIT");
    EXPECT_EQ(AcknowledgementTexts::licenseAccessibleLabel(component()), "MIT license text for A");
}

TEST(AcknowledgementTextsTest, LinksToTheAddressOrElseToTheFileSystemRoot) {
    const struct {
        const char* url;
        const char* target;
    } cases[] = {
        {"https://restic.net", "https://restic.net"},
        {"https://github.com/SRombauts/SQLiteCpp", "https://github.com/SRombauts/SQLiteCpp"},
        {"", "file:///"},
        {"not an address", "file:///"},
        {"restic.net", "file:///"},
        {"http://[::1", "file:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AcknowledgementTexts::linkTarget(component(c.url)).toString().toStdString(),
                  c.target);
    }
}

} // namespace
} // namespace stowlark
