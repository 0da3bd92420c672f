/*
 * Checks the third-party components listed as acknowledgements and how their licence texts are
 * found. components puts restic first, optionally describing the restic actually in use, followed
 * by the libraries. licenseText looks for a component's licenseFile in a ResourceBundle's
 * licenseFolders in order and falls back to a fixed message for restic. The tests build temporary
 * folders to drive that lookup, then check the real licence folder of the source tree.
 */
#include "core/system/Acknowledgements.hpp"
#include "core/system/StowlarkKit.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// licenseText gives this fallback for restic when no usable copy is found; the "nowhere", invalid
// UTF-8 and unreadable cases all expect it.
const std::string resticMissing = "The license text for restic could not be loaded. It is "
                                  "reproduced in THIRD_PARTY.md in the source distribution.";

// The first test pins restic as the first component, so front is its entry.
Acknowledgements::Component restic() {
    return Acknowledgements::components().front();
}

TEST(AcknowledgementsTest, EveryLibraryOfTheBuildIsListedAfterTheEngine) {
    EXPECT_EQ(StowlarkKit::version, "1.0.0");
    std::vector<std::string> names;
    for (const auto& component : Acknowledgements::components()) {
        names.push_back(component.name);
    }
    // The order matters beyond this test: later tests index into it, with 1 for SQLiteCpp, 2 for
    // Qt and 10 for OpenSSL.
    EXPECT_EQ(names, (std::vector<std::string>{"restic", "SQLiteCpp", "Qt", "ICU", "SQLite",
                                               "simdjson", "nlohmann-json", "{fmt}", "cairo",
                                               "pango", "OpenSSL", "libsecret", "xxHash"}));
    EXPECT_EQ(restic().licenseName, "BSD 2-Clause");
    EXPECT_EQ(restic().licenseFile, "restic-LICENSE.txt");
}

// The engine's entry tells the truth about the restic that runs: its own version, and
// "bundles" only for the application's own copy.
TEST(AcknowledgementsTest, TheEngineEntryNamesTheResticInUse) {
    const struct Case {
        const char* label;
        Acknowledgements::EngineInUse engine;
        std::string version;
        bool saysBundles;
    } cases[] = {
        {"the application's own copy", {"0.18.0", true}, "0.18.0", true},
        {"the system's copy", {"0.14.0", false}, "0.14.0", false},
        {"a version that could not be read", {"", false}, "unknown", false},
    };
    // An empty version shows as "unknown", and only the application's own copy is said to bundle
    // restic; every variant still names the standard repository format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto engine = Acknowledgements::components(c.engine).front();
        EXPECT_EQ(engine.version, c.version);
        EXPECT_EQ(engine.why.find("bundles") != std::string::npos, c.saysBundles) << engine.why;
        EXPECT_NE(engine.why.find("standard restic repository"), std::string::npos);
    }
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
        // The bundle searches a, b and c in that order. Only the first folder that holds the name
        // counts: if that copy is invalid UTF-8 or is a directory, the fallback comes back even
        // though a later folder has good text.
        const ResourceBundle bundle{{root / "a", root / "b", root / "c"}};
        for (const auto& [folder, contents] : c.files) {
            test::writeFile(root / folder / "restic-LICENSE.txt", contents);
        }
        for (const auto& folder : c.directories) {
            // A directory under the file's name makes the path exist but cannot be read as a file.
            fs::create_directories(root / folder / "restic-LICENSE.txt");
        }
        EXPECT_EQ(Acknowledgements::licenseText(restic(), bundle), c.expected);
    }
}

TEST(AcknowledgementsTest, FrameworkBundleFindsTheTextsOfADevelopmentBuild) {
    const auto bundle = ResourceBundle::stowlarkKit();
    ASSERT_FALSE(bundle.licenseFolders.empty());
    // stowlarkKit's last licence folder is the source tree's resources/licenses, so a development
    // build finds every component's file there.
    EXPECT_EQ(bundle.licenseFolders.back(), fs::path(STOWLARK_SOURCE_DIR) / "resources/licenses");
    for (const auto& component : Acknowledgements::components()) {
        SCOPED_TRACE(component.name);
        EXPECT_TRUE(fs::exists(bundle.licenseFolders.back() / component.licenseFile));
    }
    // Index 1 is SQLiteCpp, whose text must contain the MIT licence.
    EXPECT_NE(Acknowledgements::licenseText(Acknowledgements::components()[1]).find("MIT License"),
              std::string::npos);
    // Licences that the copyright files only name come with their full text.
    for (const auto& [index, words] : std::vector<std::pair<std::size_t, std::string>>{
             {2, "GNU LESSER GENERAL PUBLIC LICENSE"}, {10, "Apache License"}}) {
        SCOPED_TRACE(words);
        // Index 2 is Qt and index 10 is OpenSSL, in the order pinned by the first test.
        EXPECT_NE(Acknowledgements::licenseText(Acknowledgements::components()[index]).find(words),
                  std::string::npos);
    }
    // restic's text is Debian's copyright file of the restic package.
    EXPECT_NE(Acknowledgements::licenseText(restic()).find("Alexander Neumann"), std::string::npos);
}

} // namespace
} // namespace stowlark
