#include "core/system/Acknowledgements.hpp"
#include "core/system/StowlarkKit.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

const std::string resticMissing = "The license text for restic could not be loaded. It is "
                                  "reproduced in THIRD_PARTY.md in the source distribution.";

const Acknowledgements::Component& restic() {
    return Acknowledgements::components().front();
}

TEST(AcknowledgementsTest, VersionsAndComponentsAreFixed) {
    EXPECT_EQ(StowlarkKit::version, "1.0.0");
    EXPECT_EQ(StowlarkKit::pinnedResticVersion, "0.19.1");
    const auto& components = Acknowledgements::components();
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(restic().name, "restic");
    EXPECT_EQ(restic().version, StowlarkKit::pinnedResticVersion);
    EXPECT_EQ(restic().licenseName, "BSD 2-Clause");
    EXPECT_EQ(restic().licenseFile, "restic-LICENSE.txt");
    EXPECT_EQ(components[1].name, "SQLiteCpp");
    EXPECT_EQ(components[1].why, "SQLite access for Stowlark's own history of backups, "
                                 "verifications and restore tests.");
    EXPECT_EQ(&Acknowledgements::components(), &components);
}

TEST(AcknowledgementsTest, LicenseTextComesFromTheFirstFolderThatHasTheFile) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files; // folder, contents
        std::vector<std::string> directories;                   // folders where it is a folder
        std::string expected;
    } cases[] = {
        {"first folder wins over a differing copy", {{"a", "first"}, {"b", "second"}}, {}, "first"},
        {"found in the last folder", {{"c", "third"}}, {}, "third"},
        {"empty file is an empty text", {{"b", ""}}, {}, ""},
        {"UTF-8 text kept", {{"a", "Copyright \xC2\xA9 2014"}}, {}, "Copyright \xC2\xA9 2014"},
        {"nowhere", {}, {}, resticMissing},
        {"invalid UTF-8 first copy, valid second",
         {{"a", "bad \xFF"}, {"b", "good"}},
         {},
         resticMissing},
        {"unreadable first copy, valid second", {{"b", "good"}}, {"a"}, resticMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TemporaryFolder root;
        const ResourceBundle bundle{{root / "a", root / "b", root / "c"}};
        for (const auto& [folder, contents] : c.files) {
            test::writeFile(root / folder / "restic-LICENSE.txt", contents);
        }
        for (const auto& folder : c.directories) {
            fs::create_directories(root / folder / "restic-LICENSE.txt");
        }
        EXPECT_EQ(Acknowledgements::licenseText(restic(), bundle), c.expected);
    }
}

TEST(AcknowledgementsTest, FrameworkBundleFindsTheTextsOfADevelopmentBuild) {
    const auto bundle = ResourceBundle::stowlarkKit();
    ASSERT_FALSE(bundle.licenseFolders.empty());
    EXPECT_EQ(bundle.licenseFolders.back(), fs::path(STOWLARK_SOURCE_DIR) / "resources/licenses");
    for (const auto& component : Acknowledgements::components()) {
        SCOPED_TRACE(component.name);
        EXPECT_TRUE(fs::exists(bundle.licenseFolders.back() / component.licenseFile));
    }
    EXPECT_NE(Acknowledgements::licenseText(Acknowledgements::components()[1]).find("MIT License"),
              std::string::npos);
    // restic's text is Debian's copyright file of the restic package.
    EXPECT_NE(Acknowledgements::licenseText(restic()).find("Alexander Neumann"), std::string::npos);
}

} // namespace
} // namespace stowlark
