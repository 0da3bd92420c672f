/*
 * Checks how ProgramTree derives folders from the program's path: the root lies two levels above
 * the program, and bundled files sit at fixed places below it. A tree counts as installed only
 * when the program is in its bin folder and the tree holds a marker file, not a folder, at
 * share/stowlark/installation.
 */
#include "core/system/ProgramTree.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

TEST(ProgramTreeTest, WhatTheProgramBringsIsFoundBelowItsOwnTree) {
    // The space in "my apps" is kept as is, and the root drops both the program's name and its bin
    // folder.
    const ProgramTree tree("/home/someone/my apps/bin/stowlark");
    EXPECT_EQ(tree.root(), "/home/someone/my apps");
    EXPECT_EQ(tree.ownRestic(), "/home/someone/my apps/libexec/stowlark/restic");
    EXPECT_EQ(tree.licenses(), "/home/someone/my apps/share/stowlark/licenses");
    EXPECT_EQ(tree.icons(), "/home/someone/my apps/share/icons");
}

TEST(ProgramTreeTest, OnlyAProgramInTheBinFolderOfAMarkedTreeIsInstalled) {
    const struct {
        const char* label;
        const char* program;
        const char* marker; // below the folder; none when empty
        bool installed;
    } cases[] = {
        {"installed tree", "prefix/bin/stowlark", "prefix/share/stowlark/installation", true},
        {"a tree without the marker", "prefix/bin/stowlark", "", false},
        {"a build tree, whatever it holds", "build/app/stowlark",
         "build/share/stowlark/installation", false},
        {"a marker of another tree", "other/bin/stowlark", "prefix/share/stowlark/installation",
         false},
        {"a folder where the marker should be", "prefix/bin/stowlark",
         "prefix/share/stowlark/installation/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh temporary tree, so a marker written for one case cannot make a
        // later one look installed.
        const test::TemporaryFolder folder;
        const std::string marker = c.marker;
        // A trailing slash makes the marker a folder instead of a file, and such a folder must not
        // count as the marker.
        if (marker.ends_with('/')) {
            fs::create_directories(folder / marker);
        } else if (!marker.empty()) {
            test::writeFile(folder / marker, "installed\n");
        }
        EXPECT_EQ(ProgramTree(folder / c.program).isInstalled(), c.installed);
    }
}

TEST(ProgramTreeTest, TheCurrentTreeIsTheRunningProgramsAndABuildIsNotInstalled) {
    const auto tree = ProgramTree::current();
    // The running program is this test binary, which lives in a build tree and so is not
    // installed.
    EXPECT_EQ(tree.program().filename(), "core_tests");
    EXPECT_TRUE(tree.program().is_absolute());
    EXPECT_FALSE(tree.isInstalled());
}

} // namespace
} // namespace stowlark
